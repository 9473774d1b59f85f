// web/record_panel.js: the page's Record video controls: the rate and the part asked for, the
// progress with the time left, Cancel, and the finished file to save (record_video.js makes it).
'use strict';

// Offers recording once the show can draw: show() gives {korvan, musicBytes, music} (the music's
// file and its decoded sound, null without); a recording starts once loaded (the music and the
// city, which come in after Play is possible) has settled. Called by page.js once the module
// has started.
async function offerRecording(show, loaded) {
  const $ = id => document.getElementById(id);
  const button = $('record');
  const rate = $('record-fps');
  const from = $('record-from');
  const to = $('record-to');
  const bar = $('record-progress');
  const left = $('record-left');
  const cancel = $('record-cancel');
  const save = $('record-save');
  // The show's length as the module has it now (a show file, or music it runs as long as, may
  // change it as files come in).
  const lengthMs = () => show().korvan._korvan_show_length();
  const showLength = () => {
    if (!to.value || Number(to.value) === Number(to.max))
      to.value = String(lengthMs() / 1000);
    to.max = from.max = String(lengthMs() / 1000);
  };
  for (const fps of recordRates)
    rate.add(new Option(String(fps), String(fps)));
  showLength();
  loaded.then(showLength);
  const format = await recordingFormat();
  if (format.why) {
    button.textContent = `Record video: ${format.why}`;
    return;
  }
  button.disabled = false;
  let stopping = false;
  cancel.onclick = () => { stopping = true; };

  button.onclick = async () => {
    button.disabled = true;
    left.textContent = 'Waiting for the music and the city…';
    await loaded;
    // Times in whole ms, as korvan-capture takes them (up to three decimals).
    const fromMs = Math.round(Number(from.value) * 1000);
    const toMs = Math.round(Number(to.value) * 1000);
    if (!(fromMs >= 0 && toMs <= lengthMs() && fromMs < toMs)) {
      left.textContent = `From and to must lie between 0 and ${lengthMs() / 1000} s, from before to.`;
      button.disabled = false;
      return;
    }
    stopping = false;
    cancel.hidden = false;
    bar.hidden = false;
    bar.value = 0;
    save.hidden = true;
    save.onclick = null;
    window.korvanVideo = undefined;
    document.title = 'korvan: recording';
    const started = performance.now();
    const progress = (done, count) => {
      bar.value = done / count;
      const seconds = Math.ceil((performance.now() - started) / done * (count - done) / 1000);
      left.textContent = `Recording: frame ${done} of ${count}, ` +
        `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')} left`;
    };
    const made = await recordVideo(show(), format, {fps: Number(rate.value), fromMs, toMs},
                                   progress, () => stopping);
    button.disabled = false;
    cancel.hidden = true;
    if (made.why) {
      bar.hidden = true;
      left.textContent = made.why === 'cancelled' ? 'Recording cancelled.' : `The recording stopped: ${made.why}.`;
      document.title = made.why === 'cancelled' ? 'korvan: recording cancelled' : 'korvan: recording failed';
      return;
    }
    window.korvanVideo = made.bytes;
    // The file goes into a Blob (a copy of it) only when it is saved.
    save.onclick = () => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([made.bytes], {type: made.type}));
      link.download = made.name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    };
    save.textContent = `Save ${made.name} (${(made.bytes.length / 1e6).toFixed(1)} MB)`;
    save.hidden = false;
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    left.textContent = `Recorded ${(toMs - fromMs) / 1000} s of the show in ${seconds} s.`;
    document.title = 'korvan: recorded';
  };
}
