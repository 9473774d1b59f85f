// web/flight_plan_worker.js: korvan-cloud plan (the making module, one thread) off the page's
// thread for the flight editor: given the clouds once and then each show file, it answers the
// plan's lines for that show, its warnings among them.
'use strict';

importScripts('korvan-make-single.js');

const out = [], err = [];
const starting = createKorvanMake({
  print: text => out.push(text),
  printErr: text => err.push(text),
  locateFile: name => name,
});

onmessage = async ({data}) => {
  const module = await starting;
  const {FS} = module;
  if (!FS.analyzePath('/show').exists)
    FS.mkdir('/show');
  for (const {name, bytes} of data.files)
    FS.writeFile(`/show/${name}`, bytes);
  if (!data.plan)
    return;
  out.length = err.length = 0;
  const began = performance.now();
  const code = module.callMain(['plan', '/show', '/show/plan.png']);
  postMessage({id: data.id, code, lines: out.filter(line => !line.startsWith('wrote ')),
               errors: err.slice(), planMs: performance.now() - began});
};
