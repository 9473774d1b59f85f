// tests/web/process_memory.mjs: the memory a browser and everything it started holds, for the
// page's benchmarks.
import {execFileSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';

const pageKb = Number(execFileSync('getconf', ['PAGESIZE'], {encoding: 'utf8'})) / 1024;

// Resident kilobytes of a process and everything it started, read from /proc here: a ps run
// every sample would hold up this process's event loop, and with it the page's replies, and
// take the cores the page is timed on.
export function treeKb(pid) {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name))
      continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // After the command's name in parentheses: state, ppid, ... ; statm's second and third
      // fields are the resident pages and those of them backed by a file or shared.
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const [, resident, shared] = readFileSync(`/proc/${name}/statm`, 'utf8').split(' ').map(Number);
      table.push([Number(name), parent, resident * pageKb, (resident - shared) * pageKb]);
    } catch {
      // The process ended while the table was read.
    }
  }
  const inTree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, parent] of table)
      if (inTree.has(parent) && !inTree.has(p))
        inTree.add(p), grew = true;
  }
  const tree = table.filter(([p]) => inTree.has(p));
  return {kb: tree.reduce((sum, [, , kb]) => sum + kb, 0),
          ownKb: tree.reduce((sum, [, , , own]) => sum + own, 0)};
}

// Samples the resident memory of pid's tree every everyMs from now; the function returned stops
// it and gives the most it grew: {grownKb, ownGrownKb} (the latter the processes' own pages,
// neither a file's nor shared).
export function sampleGrowth(pid, everyMs) {
  const before = treeKb(pid);
  const peak = {...before};
  const sampler = setInterval(() => {
    const now = treeKb(pid);
    peak.kb = Math.max(peak.kb, now.kb);
    peak.ownKb = Math.max(peak.ownKb, now.ownKb);
  }, everyMs);
  return () => {
    clearInterval(sampler);
    return {grownKb: peak.kb - before.kb, ownGrownKb: peak.ownKb - before.ownKb};
  };
}
