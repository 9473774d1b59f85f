// tests/web/known_failures.mjs: which tests an engine does not pass today, and why, in one place.
// pageFaults are the page's own faults in that engine: the test still runs and reports, marked to
// do, but does not fail the run; remove its line once the page is mended. engineLimits are what
// an engine cannot do at all: the test is skipped there, with the reason.
import {test as nodeTest} from 'node:test';

import {engine} from './browser.mjs';

// [the engines, a regular expression that matches the test's name, why]; the first that matches
// says why.
export const pageFaults = [
];

export const engineLimits = [
  [['firefox'], /^made clouds .* with threads|service worker brings threads/,
   'converts on one thread, and the page says so: its workers hang now and then as they start ' +
   'workers of their own (the converter\'s threads, the reader)'],
  [['webkit-nosab'], /^made clouds .* with threads|^a scan gone from the disk .* with threads/,
   'has no SharedArrayBuffer: its isolated making page makes on one thread (and says so), as the ' +
   'test on one thread does'],
  // Recording's own cases and the making page's; the button's case checks it is off, with why.
  [['webkit', 'webkit-nosab'],
   /^(Record video under the show|with threads: frame-exact|with no H\.264|a hidden tab goes|on one thread, at 60|Cancel stops|memory running short)/,
   'turns Record video off, and says why: WebKitGTK\'s web process crashes as it encodes a ' +
   'recording with sound, and its VP9 takes no notice of the bit rate asked for'],
  [['firefox'], /^music whose sound starts late/,
   'has no sound device on this machine: its AudioContext never runs, so no sound can start late ' +
   '(the show plays silent on performance.now())'],
];

const listed = (table, name) => table.find(([engines, pattern]) =>
  engines.includes(engine) && pattern.test(name));

// node:test's test(name, fn), with the engine's name in the test's and the tables above heeded.
export function test(name, fn) {
  const limit = listed(engineLimits, name);
  const fault = listed(pageFaults, name);
  const options = limit ? {skip: `${engine} ${limit[2]}`} : fault ? {todo: `${engine}: ${fault[2]}`} : {};
  return nodeTest(`${name} (${engine})`, options, fn);
}
