// tests/web/recording.mjs: the show page's Record video driven as a person would (a page or the
// making page's frame of it), and the file it made.

// Waits for the page's Record button to be on, or says why it is off (null: it is on): where the
// browser has no encoder, or WebKitGTK, whose web process crashes as it encodes (docs/web.md).
export async function recordOff(page) {
  await page.waitForFunction(() => {
    const button = document.getElementById('record');
    return !button.disabled || button.textContent.includes(':');
  }, {timeout: 120000});
  return page.$eval('#record', button => (button.disabled ? button.textContent : null));
}

export async function startRecording(page, {fps, from, to}) {
  await page.select('#record-fps', String(fps));
  await page.$eval('#record-from', (input, value) => { input.value = value; }, String(from));
  await page.$eval('#record-to', (input, value) => { input.value = value; }, String(to));
  await page.click('#record');
}

// The recorded file's bytes, through base64 (which every protocol carries whole).
export async function recordedBytes(page) {
  const text = await page.evaluate(() => {
    const bytes = window.korvanVideo;
    let binary = '';
    for (let at = 0; at < bytes.length; at += 32768)
      binary += String.fromCharCode(...bytes.subarray(at, at + 32768));
    return btoa(binary);
  });
  return Buffer.from(text, 'base64');
}

