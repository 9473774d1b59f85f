import {withPage} from './browser.mjs';
await withPage('http://localhost:8750/make.html', async (page, lines) => {
  await page.setViewport({width: 1280, height: 1800});
  await page.waitForFunction(() => document.getElementById('preview').dataset.ready === 'true', {timeout: 60000});
  const setPlayhead = async t => { await page.$eval('#playhead', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, String(t)); };
  await setPlayhead(20);
  const top = await (await page.$('#flight-top')).boundingBox();
  const clicks = [[20, 200, 300], [24, 260, 280], [28, 320, 300], [32, 360, 350], [36, 300, 420]];
  for (const [t, x, y] of clicks) {
    await setPlayhead(t);
    await page.mouse.click(top.x + x, top.y + y);
    await new Promise(r => setTimeout(r, 300));
  }
  // drag key 3's eye
  await page.mouse.move(top.x + 320, top.y + 300); await page.mouse.down(); await page.mouse.move(top.x + 340, top.y + 320, {steps: 5}); await page.mouse.up();
  await new Promise(r => setTimeout(r, 500));
  await page.screenshot({path: '/work/shots/editor-try2.png', fullPage: true});
  console.log(lines.filter(l => !/loaded|404/.test(l)).join('\n'));
  console.log(await page.evaluate(() => JSON.stringify(window.korvanShow)));
  console.log(await page.evaluate(() => document.getElementById('flight-status').textContent));
});
