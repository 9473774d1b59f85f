// tests/web/known_failures.mjs: which tests an engine does not pass today, and why, in one place.
// pageFaults are the page's own faults in that engine: the test still runs and reports, marked to
// do, but does not fail the run; remove its line once the page is mended. engineLimits are what
// an engine cannot do at all: the test is skipped there, with the reason.
import {test as nodeTest} from 'node:test';

import {engine} from './browser.mjs';

// [engines, the test's name (a regular expression), why].
export const pageFaults = [
];

export const engineLimits = [
];

const listed = (table, name) => table.find(([engines, pattern]) =>
  engines.includes(engine) && new RegExp(pattern).test(name));

// node:test's test(name, fn), with the engine's name in the test's and the tables above heeded.
export function test(name, fn) {
  const limit = listed(engineLimits, name);
  const fault = listed(pageFaults, name);
  const options = limit ? {skip: `${engine} ${limit[2]}`} : fault ? {todo: `${engine}: ${fault[2]}`} : {};
  return nodeTest(`${name} (${engine})`, options, fn);
}
