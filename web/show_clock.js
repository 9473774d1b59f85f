// web/show_clock.js: the show's clock from what the browser says of its time: the audio output's
// timestamp where it is sane, else the audio context's time, and performance.now() where no music
// plays or its clock stands still; always forward with real time. Plain functions of the readings:
// page.js keeps the clock between them.
'use strict';

// How far the browser's readings may stray before the clock stops believing them (ms).
const clockSlack = {
  // A stamp's performance time is a moment of performance.now()'s that has passed: ahead of it by
  // its rounding at most, and no older than this (an older one is from an output that stopped).
  stampAheadMs: 1,
  stampAgeMs: 500,
  // The output's latency (the context's time less the stamp's) at most.
  latencyMs: 500,
  // A stamp is compared with one from 1 to 2 of these before it: their two times have moved alike,
  // apart by driftMs and driftShare of the step at most.
  lineSpanMs: 1000,
  driftMs: 10,
  driftShare: 0.01,
  // The context's time standing still this long while the page's moves: a context suspended,
  // interrupted or silent.
  stillMs: 300,
  // The audio clock behind the show's by this at most is waited for (the show's clock holds still),
  // ahead by this at most is caught up with; beyond, the show goes on with real time from where
  // it is, following the audio clock from there.
  followMs: 500,
};

// Whether an output timestamp ({contextTime s, performanceTime ms}) may tell what leaves the
// speakers at nowMs: its performance time on performance.now()'s side of now, past but not long
// past, its context time behind the context's (contextTime s) by a latency.
function stampInWindow(stamp, contextTime, nowMs) {
  if (!stamp || !(stamp.contextTime > 0) || !(stamp.performanceTime > 0))
    return false;
  const ageMs = nowMs - stamp.performanceTime;
  const latencyMs = (contextTime - stamp.contextTime) * 1000;
  return ageMs >= -clockSlack.stampAheadMs && ageMs <= clockSlack.stampAgeMs &&
         latencyMs >= -clockSlack.stampAheadMs && latencyMs <= clockSlack.latencyMs;
}

// Whether both of a stamp's times have gone forward alike since an earlier one's: its
// performance time on the line of performance.now(), its context time on the context's.
function stampOnLine(stamp, earlier) {
  const contextStepMs = (stamp.contextTime - earlier.contextTime) * 1000;
  const performanceStepMs = stamp.performanceTime - earlier.performanceTime;
  return contextStepMs >= 0 && performanceStepMs >= 0 &&
         Math.abs(performanceStepMs - contextStepMs) <= clockSlack.driftMs + clockSlack.driftShare * contextStepMs;
}

// The stamps a stamp is compared with after this one ({older, newer}, older the one compared with):
// in the window, it is the newer once the newer is lineSpanMs old, the newer then the older.
function keptStamps(stamps, stamp, inWindow) {
  if (!inWindow)
    return stamps;
  const kept = {contextTime: stamp.contextTime, performanceTime: stamp.performanceTime};
  if (!stamps)
    return {older: kept, newer: kept};
  if ((stamp.contextTime - stamps.newer.contextTime) * 1000 >= clockSlack.lineSpanMs)
    return {older: stamps.newer, newer: kept};
  return stamps;
}

// The audio clock at nowMs (ms of the context's time) from music's reading: the moment leaving the
// speakers where its stamp is sane (in the window, and on the line of the older of the stamps
// kept), else the context's own time, ahead of the speakers by the output's latency.
function audioClockMs({contextTime, stamp}, stamps, nowMs) {
  if (stampInWindow(stamp, contextTime, nowMs) && (!stamps || stampOnLine(stamp, stamps.older)))
    return stamp.contextTime * 1000 + (nowMs - stamp.performanceTime);
  return contextTime * 1000;
}

// The clock after one more reading (clock null before the first): nowMs, performance.now(); music,
// null where none plays, else {contextTime: the context's currentTime (s), stamp: its
// getOutputTimestamp() or null}. Its ms (whole ms) never go back; startMs is its first reading's.
function readClock(clock, {nowMs, music}) {
  const last = clock || {showMs: nowMs, nowMs, startMs: Math.floor(nowMs), anchor: null,
                         contextTime: null, contextMovedAtMs: nowMs, stamps: null};
  // The show carried on with real time from its last reading.
  const realMs = last.showMs + Math.max(nowMs - last.nowMs, 0);
  const next = {...last, showMs: realMs, nowMs, contextTime: null, contextMovedAtMs: nowMs};
  if (music && Number.isFinite(music.contextTime)) {
    next.contextTime = music.contextTime;
    if (music.contextTime === last.contextTime)
      next.contextMovedAtMs = last.contextMovedAtMs;
    next.stamps = keptStamps(last.stamps, music.stamp, stampInWindow(music.stamp, music.contextTime, nowMs));
    if (nowMs - next.contextMovedAtMs <= clockSlack.stillMs) {
      const audioMs = audioClockMs(music, last.stamps, nowMs);
      const followedMs = last.anchor ? last.anchor.showMs + audioMs - last.anchor.audioMs : NaN;
      if (followedMs >= last.showMs - clockSlack.followMs && followedMs <= realMs + clockSlack.followMs)
        next.showMs = Math.max(last.showMs, followedMs);
      else
        next.anchor = {showMs: realMs, audioMs};
    }
  }
  next.ms = Math.floor(next.showMs);
  return next;
}

// The clock following music started now, at the context's time contextTime (s): the show's moment
// now goes with that time.
function followMusic(clock, contextTime) {
  return {...clock, anchor: {showMs: clock.showMs, audioMs: contextTime * 1000}};
}

// How far the show has come (s) by the clock's last reading; 0 before the first.
function showSeconds(clock) {
  return clock ? (clock.ms - clock.startMs) / 1000 : 0;
}
