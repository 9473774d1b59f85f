// web/flight_warnings.js: the plan's warnings for the show edited, live: korvan-cloud plan run
// in a worker (flight_plan_worker.js) on the show after each change, the latest change only
// while one is checked; its warning lines shown as it writes them, and the stretches they name
// turned red on the ways.
'use strict';

// "warning: scene 1 (...): the camera is under the ground from 20.00 s to 21.35 s"
const warningLine = /^warning: scene (\d+) \(.*\): the camera is .* from (\d+(?:\.\d+)?) s to (\d+(?:\.\d+)?) s$/;

// Each scene's stretches ({from, to} in ms) that the warning lines name.
function warnedStretches(lines) {
  const scenes = [];
  for (const line of lines) {
    const found = warningLine.exec(line);
    if (!found)
      continue;
    const k = Number(found[1]);
    scenes[k] = scenes[k] || {stretches: []};
    scenes[k].stretches.push({from: Math.round(Number(found[2]) * 1000), to: Math.round(Number(found[3]) * 1000)});
  }
  return scenes;
}

// told({lines, warnings, errors, show}) after each check, show the file's text checked.
function createPlanCheck(told) {
  const worker = new Worker('flight_plan_worker.js');
  const check = {busy: false, waiting: null, asked: 0};
  const next = () => {
    if (check.busy || !check.waiting)
      return;
    const show = check.waiting;
    check.waiting = null;
    check.busy = true;
    check.current = show;
    worker.postMessage({files: [{name: 'show.json', bytes: show}], plan: true, id: ++check.asked});
  };
  worker.onmessage = ({data}) => {
    check.busy = false;
    const lines = data.code === 0 ? data.lines : [];
    told({lines, warnings: lines.filter(line => line.startsWith('warning:')),
          errors: data.code === 0 ? [] : data.errors, planMs: data.planMs,
          show: new TextDecoder().decode(check.current)});
    next();
  };
  return {
    // The clouds [{name, bytes}] the plan draws from; a later call replaces them.
    clouds: files => worker.postMessage({files, plan: false}),
    // show.json's bytes, checked once the worker is free.
    check: bytes => {
      check.waiting = bytes;
      next();
    },
  };
}
