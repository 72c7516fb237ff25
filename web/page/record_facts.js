// What `ecgplug info` shows of a record, read through the exports: the
// record's state (valid, layout, length, checksum, waveforms), its problem in
// the tool's words, and the fields of its table with their names and units
// from the item table (items.json of the build).
const SMALLEST_RECORD_FILE = 316;
// A 16-bit record length and the 128-byte "HDR" prefix.
export const LARGEST_RECORD_FILE = 65535 + 128;
const TEXTS = [3001, 3470, 3002, 3382, 3012, 3016, 3017, 3602];
const DATES = [3009, 3280];
const GROUP_ITEMS = [3712, 3713, 3714, 3715, 3716];
const GROUP_ZERO_POINTS = [3725, 3726, 3727, 3728, 3729];
const BLOCK_TWO_NUMBERS = [3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591];
const COUNTS = [3717, 4077, 3721, 3723, 3724];
const HEADER_GROUPS = 6;
const VARIABLE_TEXT_BUFFER = 256;
const BEAT_TYPES_ITEM = 3718;
const BEAT_INTERVALS_ITEM = 3719;
const MS_PER_SAMPLE = 2;
// Beats of these kinds have the reference beat added back.
const REINSERTED_KINDS = [0, 5];

const recordText = new TextDecoder('windows-1252');

export const hex16 = (value) => '0x' + value.toString(16).padStart(4, '0');
const hexUpper = (value) => (value == null ? 'none' : '0x' + value.toString(16).toUpperCase().padStart(4, '0'));

export function itemCatalogue(itemsJson) {
  const byCode = new Map(itemsJson.items.map((item) => [item.code, item]));
  return { byCode, probe: itemsJson.roles.layoutProbe, scales: itemsJson.scales, leads: itemsJson.leads };
}

// The catalogue that serves the record, by which layout's own item answers a
// size query, as the tool tells it.
function servingLayout(record, catalogue) {
  if (record.sizeOf(catalogue.probe.extended) > 0) return 'Extended';
  if (record.sizeOf(catalogue.probe.compact) > 0) return 'Compact';
  return 'neither';
}

// The tool's refusal of a file before it reads it as a record, or null.
export function fileProblem(fileBytes) {
  if (fileBytes <= LARGEST_RECORD_FILE) return null;
  return `too large to be a record (${fileBytes} bytes, at most ${LARGEST_RECORD_FILE})`;
}

// The record's state, and its problem in the tool's words (null when none).
export function recordState(record, fileBytes, catalogue) {
  const state = { fileBytes, valid: record.valid(), layout: 'neither', problem: null, warning: null };
  if (fileBytes === 0) state.problem = 'empty file';
  else if (!state.valid) {
    state.problem = fileBytes < SMALLEST_RECORD_FILE
      ? `too short to be a record (${fileBytes} bytes, at least ${SMALLEST_RECORD_FILE} needed)`
      : 'not a record (the bytes fit neither record layout)';
  }
  if (!state.valid) return state;
  state.layout = servingLayout(record, catalogue);
  const held = record.bytes();
  state.totalLength = (held[0] << 8) | held[1];
  state.truncated = state.totalLength > held.length;
  state.storedChecksum = held.length >= 22 ? (held[20] << 8) | held[21] : null;
  state.recomputedChecksum = state.truncated ? null : record.recomputedChecksum();
  if (state.truncated) {
    state.problem = `truncated record (it states ${state.totalLength} bytes, the file holds ${fileBytes})`;
  }
  state.checksumDiffers = state.recomputedChecksum != null && state.storedChecksum !== state.recomputedChecksum;
  if (state.checksumDiffers) {
    state.warning = `stored checksum ${hexUpper(state.storedChecksum)} differs from the record's bytes ` +
      `(${hexUpper(state.recomputedChecksum)}); the record may be damaged`;
  }
  state.decodes = record.decode();
  return state;
}

const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
const s16 = (bytes, at) => (u16(bytes, at) << 16) >> 16;

function textOf(bytes) {
  const end = bytes.indexOf(0);
  return recordText.decode(end < 0 ? bytes : bytes.subarray(0, end));
}

function isCalendarDate(d) {
  const leap = (d.year % 4 === 0 && d.year % 100 !== 0) || d.year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days[d.month - 1] &&
    d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59;
}

const two = (n) => String(n).padStart(2, '0');

function dateText(bytes) {
  const d = { year: u16(bytes, 0), month: bytes[2], day: bytes[3], hour: bytes[4], minute: bytes[5] };
  const iso = `${String(d.year).padStart(4, '0')}-${two(d.month)}-${two(d.day)}T${two(d.hour)}:${two(d.minute)}`;
  return isCalendarDate(d) ? iso : `${iso} (not a calendar date)`;
}

// The item as the tool's table shows it, or "(no answer)".
function shownValue(record, item, form) {
  let bytes;
  if (form === 'variable-text') bytes = record.read(item.code, 0, VARIABLE_TEXT_BUFFER);
  else bytes = record.read(item.code);
  if (!bytes) return '(no answer)';
  switch (form) {
    case 'text':
    case 'variable-text': return `"${textOf(bytes)}"`;
    case 'date': return bytes.length >= 6 ? dateText(bytes) : '(no answer)';
    case 'number': return String(u16(bytes, 0));
    case 'signed-number': return String(s16(bytes, 0));
    case 'byte': return String(bytes[0]);
    case 'float': return String(new DataView(bytes.buffer, bytes.byteOffset).getFloat32(0, true));
    default: return Array.from(bytes).join(' ');
  }
}

function itemRow(record, catalogue, layout, code) {
  const item = catalogue.byCode.get(code);
  const read = item && item.read && item.read[layout.toLowerCase()];
  if (!read) return null;
  const value = shownValue(record, item, read.form);
  const unit = item.unit && value !== '(no answer)' ? ` ${item.unit}` : '';
  return { label: `${code} (${item.name})`, value: value + unit, code };
}

function groupRows(record, catalogue, layout) {
  const columns = GROUP_ITEMS.map((code) => {
    const item = catalogue.byCode.get(code);
    if (!item || !item.read[layout.toLowerCase()]) return null;
    return Array.from({ length: HEADER_GROUPS }, (_, group) => {
      const bytes = record.read(code, group);
      return bytes && bytes.length >= 2 ? u16(bytes, 0) : null;
    });
  });
  if (!columns[0] || columns[0].every((v) => v == null)) return [];
  const rows = [{ label: 'header groups', value: GROUP_ITEMS.map((c) => `${c} ${catalogue.byCode.get(c).name}`).join('  ') }];
  for (let group = 0; group < HEADER_GROUPS; ++group) {
    const cells = columns.map((column) => (column && column[group] != null ? column[group] : null));
    if (cells.every((v) => v == null)) continue;
    rows.push({ label: `  group ${group}`, value: cells.map((v) => (v == null ? '-' : String(v))).join('  ') });
  }
  return rows;
}

// The table of `ecgplug info`, section by section: [{title, rows: [{label, value}]}].
export function infoSections(record, state, catalogue, fileName) {
  const head = [
    { label: 'file', value: `${state.fileBytes} bytes` },
    { label: 'valid (5000)', value: state.valid ? 'yes' : 'no' },
    { label: 'layout', value: state.layout },
  ];
  const sections = [{ title: fileName, rows: head }];
  if (!state.valid) return sections;
  let length = `${state.totalLength} bytes`;
  if (state.truncated) length += ` (TRUNCATED: the file holds ${state.fileBytes})`;
  head.push({ label: 'record length', value: length });
  let checksum = state.storedChecksum != null ? `${hex16(state.storedChecksum)} stored` : 'none stored';
  if (state.recomputedChecksum != null) {
    checksum += `, ${hex16(state.recomputedChecksum)} recomputed: ${state.checksumDiffers ? 'DIFFERS' : 'matches'}`;
  }
  head.push({ label: 'checksum', value: checksum, alarm: state.checksumDiffers });
  head.push({ label: 'waveforms (3836)', value: state.decodes ? 'decode: 12 leads of 5000 samples at 500 Hz' : 'do not decode', alarm: !state.decodes });
  const rowsOf = (codes) => codes.map((code) => itemRow(record, catalogue, state.layout, code)).filter(Boolean);
  sections.push({ title: 'texts', rows: rowsOf(TEXTS) });
  sections.push({ title: 'dates', rows: rowsOf(DATES) });
  sections.push({ title: 'measurements', rows: [...groupRows(record, catalogue, state.layout), ...rowsOf(GROUP_ZERO_POINTS), ...rowsOf(BLOCK_TWO_NUMBERS)] });
  sections.push({ title: 'beats and marks', rows: rowsOf(COUNTS) });
  return sections;
}

// The beat table as the tool reads it: sample and whether the reference beat
// was added back, from items 3718 and 3719 (first beat's time, then distances
// in ms, kept to 16 bits: as signed numbers they also tell a beat that lies
// before the one ahead).
export function readBeats(record) {
  const types = record.read(BEAT_TYPES_ITEM);
  const intervals = record.read(BEAT_INTERVALS_ITEM);
  const beats = [];
  if (!types || !intervals) return beats;
  let milliseconds = 0;
  for (let i = 0; 2 * i + 1 < intervals.length && 2 * i + 1 < types.length; ++i) {
    milliseconds += i === 0 ? u16(intervals, 0) : s16(intervals, 2 * i);
    const sample = Math.trunc(milliseconds / MS_PER_SAMPLE);
    if (sample < 0 || sample >= 5000) continue;
    beats.push({ sample, milliseconds, reinserted: REINSERTED_KINDS.includes(types[2 * i] & 0x7) });
  }
  return beats;
}
