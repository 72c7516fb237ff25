// Files from the picker, the folder picker or a drop (files and folders, read
// recursively), in a stable order. They are read here, in the page; nothing is
// sent anywhere.
export function filesFromInput(input) {
  return Array.from(input.files).map((file) => ({ name: file.webkitRelativePath || file.name, file }));
}

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

async function walkEntry(entry, prefix, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ name: prefix + file.name, file });
    return;
  }
  if (!entry.isDirectory) return;
  const reader = entry.createReader();
  // A directory reader hands its entries out in batches until one is empty.
  for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader)) {
    for (const child of batch) await walkEntry(child, `${prefix}${entry.name}/`, out);
  }
}

export async function filesFromDrop(dataTransfer) {
  const out = [];
  const entries = Array.from(dataTransfer.items || [])
    .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null))
    .filter(Boolean);
  if (entries.length) {
    for (const entry of entries) await walkEntry(entry, '', out);
  } else {
    for (const file of dataTransfer.files) out.push({ name: file.name, file });
  }
  return sortedByName(out, entries.some((entry) => entry.isDirectory));
}

// In a folder, only the record files (*.rec) unless there are none.
export function sortedByName(files, recordsOnly = false) {
  const sorted = [...files].sort((a, b) => a.name.localeCompare(b.name, undefined, { numeric: true }));
  if (!recordsOnly) return sorted;
  const records = sorted.filter((f) => /\.rec$/i.test(f.name));
  return records.length ? records : sorted;
}
