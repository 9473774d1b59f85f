// web/file_drop.js: files dropped anywhere on a page handed to take(files), the page outlined
// while they are held over it.
'use strict';

function acceptDroppedFiles(take) {
  document.addEventListener('dragover', event => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    take(event.dataTransfer.files);
  });
}
