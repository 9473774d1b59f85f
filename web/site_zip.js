// web/site_zip.js: the published site as one .zip download, made in the page: the page's files
// site_files.txt lists (fetched from where this page came from), the show's files (the clouds
// gzipped, as korvan-publish writes them) and the poster, stored uncompressed in the zip. Loaded
// after show_loading.js, whose list of the show's clouds it uses.
'use strict';

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k)
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i)
    c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A zip of the files ({name, bytes}), each stored as it is: the clouds are gzipped already and
// the rest is small, so compressing again would gain little. Names are ASCII file names; a file
// or a zip past 4 GiB is refused, as the zip's 32-bit fields cannot hold it.
function zipStored(files) {
  const encoder = new TextEncoder();
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const {name, bytes} of files) {
    const nameBytes = encoder.encode(name);
    if (bytes.length > 0xffffffff || offset > 0xffffffff)
      throw new Error(`${name} does not fit into a zip`);
    const crc = crc32(bytes);
    // Local header: version 1.0, no flags, stored, time and date 1980-01-01 00:00.
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 10, true);
    local.setUint16(10, 0, true);
    local.setUint16(12, 0x21, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, bytes.length, true);
    local.setUint32(22, bytes.length, true);
    local.setUint16(26, nameBytes.length, true);
    const central = new DataView(new ArrayBuffer(46));
    central.setUint32(0, 0x02014b50, true);
    central.setUint16(4, 10, true);
    central.setUint16(6, 10, true);
    central.setUint16(14, 0x21, true);
    central.setUint32(16, crc, true);
    central.setUint32(20, bytes.length, true);
    central.setUint32(24, bytes.length, true);
    central.setUint16(28, nameBytes.length, true);
    central.setUint32(42, offset, true);
    locals.push(new Uint8Array(local.buffer), nameBytes, bytes);
    centrals.push(new Uint8Array(central.buffer), nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
  }
  const centralSize = centrals.reduce((sum, part) => sum + part.length, 0);
  if (offset + centralSize > 0xffffffff || files.length > 0xffff)
    throw new Error('the site does not fit into a zip');
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...locals, ...centrals, new Uint8Array(end.buffer)], {type: 'application/zip'});
}

// The names in site_files.txt's text, each with whether a build may lack it ("?").
function siteListNames(text) {
  return text.split('\n').map(line => line.trim()).filter(line => line && !line.startsWith('#'))
    .map(line => ({name: line.replace(/\?$/, ''), optional: line.endsWith('?')}));
}

async function gzipped(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The site's files: the page's from the folder this page was served from, then show (the show's
// files by name, plain bytes; the clouds go in gzipped as NAME.gz, and a cloud show lacks is
// named in default_clouds.txt for the site's page to make, as korvan-publish does) and the poster
// (JPEG bytes) when given. Rejects when a page file the list does not mark optional cannot be
// fetched.
async function siteFiles(show, poster) {
  const listed = await fetch('site_files.txt');
  if (!listed.ok)
    throw new Error('this page has no site_files.txt');
  const files = [];
  for (const {name, optional} of siteListNames(await listed.text())) {
    const response = await fetch(name);
    if (response.ok)
      files.push({name, bytes: new Uint8Array(await response.arrayBuffer())});
    else if (!optional)
      throw new Error(`the page's ${name} cannot be fetched`);
  }
  for (const [name, bytes] of show)
    files.push(name.endsWith('.bin') ? {name: `${name}.gz`, bytes: await gzipped(bytes)}
                                      : {name, bytes});
  const madeHere = showClouds.filter(name => !show.has(name));
  files.push({name: 'default_clouds.txt',
              bytes: new TextEncoder().encode(madeHere.map(name => `${name}\n`).join(''))});
  if (poster)
    files.push({name: 'poster.jpg', bytes: poster});
  return files;
}

// Offers the zip as a download named fileName.
function offerDownload(blob, fileName) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
