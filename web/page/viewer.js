// The viewer: opens records in the page, decodes them with the library in
// WebAssembly, draws the 12-lead page, measures with calipers and exports.
import { loadLibrary, LEADS } from './library.js';
import { itemCatalogue, recordState, infoSections, readBeats, fileProblem } from './record_facts.js';
import { PAGE_WIDTH, PAGE_HEIGHT, LEAD_NAMES, READING_ORDER, pageCells, cellAt } from './paper.js';
import { drawPage, CanvasPen, COLOURS } from './draw_page.js';
import { caliperPoint, caliperReading, readingText, drawCaliper } from './calipers.js';
import { filesFromInput, filesFromDrop, sortedByName } from './file_opening.js';
import { save, pngBlob, pdfBlob, csvText } from './exporting.js';
import { referenceOffsets } from './reference_alignment.js';
import { testHook } from './test_hook.js';

const $ = (id) => document.getElementById(id);
const ZOOMS = [0.5, 0.75, 1, 1.5, 2, 3, 4];
const MAX_BACKING_PIXELS = 16384;

const view = {
  layout: '3x4', lead: 1, speed: 25, gain: 10, fromSeconds: 0, zoom: 1,
  microvoltsPerUnit: 1.25, referenceMicrovoltsPerUnit: 2.5,
};
const options = { beatMarks: true, referenceOverlay: false, marchOut: false };
let library;
let catalogue;
let files = [];
let current = -1;
let shown = null; // the open record: { name, state, leads, references, beats, ... }
let layout = null;
let caliper = null;
let dragging = false;
const timing = { openedAt: 0, drawnAt: 0 };

function pixelsPerMm() {
  const fit = Math.max(200, $('scroller').clientWidth - 2) / PAGE_WIDTH;
  return fit * view.zoom;
}

function setBanner(text, kind) {
  const banner = $('banner');
  banner.hidden = !text;
  banner.textContent = text || '';
  banner.className = kind || '';
}

function showFields(sections) {
  const table = document.createElement('table');
  for (const section of sections) {
    const head = table.insertRow();
    const th = document.createElement('th');
    th.colSpan = 2;
    th.textContent = section.title;
    head.appendChild(th);
    for (const row of section.rows) {
      const tr = table.insertRow();
      tr.insertCell().textContent = row.label;
      const value = tr.insertCell();
      value.textContent = row.value;
      if (row.alarm) value.className = 'alarm';
    }
  }
  $('fields').replaceChildren(table);
}

function headerLine(sections) {
  const find = (code) => sections.flatMap((s) => s.rows).find((r) => r.code === code);
  const parts = [find(3009), find(3001), find(3470)].filter((r) => r && r.value !== '(no answer)');
  return parts.map((r) => r.value.replace(/^"|"$/g, '')).filter((v) => v.trim()).join('   ');
}

async function openAt(index) {
  if (index < 0 || index >= files.length) return;
  current = index;
  timing.openedAt = performance.now();
  renderList();
  const entry = files[index];
  const bytes = new Uint8Array(await entry.file.arrayBuffer());
  show(entry, bytes);
}

function showRefused(entry, message) {
  entry.bad = true;
  setBanner(`${entry.name}: ${message}`, 'error');
  shown = { name: entry.name, state: null, error: message };
  showFields([{ title: entry.name, rows: [{ label: 'file', value: message, alarm: true }] }]);
  caliper = null;
  clearPage();
  renderList();
  updateReadout();
}

function show(entry, bytes) {
  const refused = fileProblem(bytes.length);
  if (refused) {
    showRefused(entry, refused);
    return;
  }
  const record = library.open(bytes);
  try {
    const state = recordState(record, bytes.length, catalogue);
    entry.bad = Boolean(state.problem || state.warning || !state.decodes);
    const sections = infoSections(record, state, catalogue, entry.name);
    showFields(sections);
    caliper = null;
    if (state.problem || !state.decodes) {
      const message = state.problem || 'waveforms do not decode';
      setBanner(`${entry.name}: ${message}`, 'error');
      shown = { name: entry.name, state, error: message };
      clearPage();
    } else {
      setBanner(state.warning ? `${entry.name}: warning: ${state.warning}` : '', 'warning');
      const leads = Array.from({ length: LEADS }, (_, k) => record.rhythmLead(k));
      const references = Array.from({ length: LEADS }, (_, k) => record.referenceBeat(k));
      shown = {
        name: entry.name, state, leads, references, beats: readBeats(record), referenceOffsets: null,
        header: headerLine(sections), footer: `${entry.name}   ${state.layout}`,
      };
      draw();
    }
  } finally {
    record.close();
  }
  renderList();
  updateReadout();
}

function clearPage() {
  layout = null;
  for (const canvas of [$('page'), $('overlay')]) {
    canvas.width = 0;
    canvas.height = 0;
  }
}

function draw() {
  if (!shown || !shown.leads) return;
  if (options.referenceOverlay && !shown.referenceOffsets) {
    shown.referenceOffsets = referenceOffsets(shown.leads, shown.references, shown.beats);
  }
  layout = pageCells(view, shown.leads);
  const ratio = window.devicePixelRatio || 1;
  let perMm = pixelsPerMm();
  perMm = Math.min(perMm, MAX_BACKING_PIXELS / (PAGE_WIDTH * ratio));
  const cssWidth = PAGE_WIDTH * perMm;
  const cssHeight = PAGE_HEIGHT * perMm;
  $('sheet').style.width = `${cssWidth}px`;
  $('sheet').style.height = `${cssHeight}px`;
  for (const canvas of [$('page'), $('overlay')]) {
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    canvas.width = Math.round(cssWidth * ratio);
    canvas.height = Math.round(cssHeight * ratio);
  }
  const context = $('page').getContext('2d');
  const scale = (canvas) => canvas.width / PAGE_WIDTH;
  context.setTransform(scale($('page')), 0, 0, $('page').height / PAGE_HEIGHT, 0, 0);
  drawPage(new CanvasPen(context), view, shown, layout, options);
  view.drawnPixelsPerMm = perMm;
  drawOverlay();
  timing.drawnAt = performance.now();
}

function drawOverlay() {
  const canvas = $('overlay');
  const c = canvas.getContext('2d');
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, canvas.width, canvas.height);
  if (!caliper) return;
  c.setTransform(canvas.width / PAGE_WIDTH, 0, 0, canvas.height / PAGE_HEIGHT, 0, 0);
  drawCaliper(c, caliper, view, options.marchOut, COLOURS.caliper);
}

function updateReadout() {
  const out = $('caliper-readout');
  if (!caliper) {
    out.textContent = '';
    delete out.dataset.milliseconds;
    return;
  }
  const reading = caliperReading(caliper);
  out.textContent = `${LEAD_NAMES[caliper.cell.lead]}: ${readingText(reading)}`;
  out.dataset.milliseconds = String(reading.milliseconds);
  out.dataset.microvolts = String(reading.microvolts);
}

function renderList() {
  const list = $('file-list');
  list.replaceChildren(...files.map((entry, i) => {
    const li = document.createElement('li');
    li.textContent = entry.name;
    li.classList.toggle('current', i === current);
    li.classList.toggle('bad', Boolean(entry.bad));
    li.addEventListener('click', () => openAt(i));
    return li;
  }));
  const item = list.children[current];
  if (item) item.scrollIntoView({ block: 'nearest' });
}

async function openFiles(found) {
  if (!found.length) return;
  files = found;
  await openAt(0);
}

function pagePoint(event) {
  const rect = $('overlay').getBoundingClientRect();
  return {
    x: ((event.clientX - rect.left) / rect.width) * PAGE_WIDTH,
    y: ((event.clientY - rect.top) / rect.height) * PAGE_HEIGHT,
  };
}

function setZoom(zoom, anchor) {
  const scroller = $('scroller');
  const before = view.zoom;
  view.zoom = zoom;
  $('zoom-shown').textContent = `${Math.round(zoom * 100)} %`;
  const ax = anchor ? anchor.x : scroller.clientWidth / 2;
  const ay = anchor ? anchor.y : scroller.clientHeight / 2;
  const left = scroller.scrollLeft;
  const top = scroller.scrollTop;
  draw();
  scroller.scrollLeft = ((left + ax) * zoom) / before - ax;
  scroller.scrollTop = ((top + ay) * zoom) / before - ay;
}

function stepZoom(direction, anchor) {
  const i = ZOOMS.findIndex((z) => z >= view.zoom - 1e-9);
  const next = ZOOMS[Math.max(0, Math.min(ZOOMS.length - 1, i + direction))];
  if (next !== view.zoom) setZoom(next, anchor);
}

function setFrom(seconds) {
  view.fromSeconds = Math.max(0, Math.min(9.5, Math.round(seconds * 10) / 10));
  $('from').value = String(view.fromSeconds);
  $('from-shown').textContent = `${view.fromSeconds.toFixed(1)} s`;
  caliper = null;
  updateReadout();
  draw();
}

function wireControls() {
  const lead = $('lead');
  for (const k of READING_ORDER) lead.add(new Option(LEAD_NAMES[k], String(k), k === 1, k === 1));
  // A choice made leaves the keys to the viewer (arrows step files, not the list).
  const redraw = (event) => { caliper = null; updateReadout(); draw(); if (event) event.target.blur(); };
  $('layout').addEventListener('change', (e) => { view.layout = e.target.value; redraw(e); });
  lead.addEventListener('change', (e) => { view.lead = Number(e.target.value); redraw(e); });
  $('speed').addEventListener('change', (e) => { view.speed = Number(e.target.value); redraw(e); });
  $('gain').addEventListener('change', (e) => { view.gain = Number(e.target.value); redraw(e); });
  $('from').addEventListener('input', (e) => setFrom(Number(e.target.value)));
  $('zoom-in').addEventListener('click', () => stepZoom(1));
  $('zoom-out').addEventListener('click', () => stepZoom(-1));
  $('beat-marks').addEventListener('change', (e) => { options.beatMarks = e.target.checked; draw(); });
  $('reference-overlay').addEventListener('change', (e) => { options.referenceOverlay = e.target.checked; draw(); });
  $('march-out').addEventListener('change', (e) => { options.marchOut = e.target.checked; drawOverlay(); });
  $('open-files').addEventListener('change', (e) => openFiles(sortedByName(filesFromInput(e.target))));
  $('open-folder').addEventListener('change', (e) => openFiles(sortedByName(filesFromInput(e.target), true)));
  const base = () => (shown ? shown.name.replace(/^.*\//, '').replace(/\.[^.]*$/, '') : 'record');
  $('export-png').addEventListener('click', async () => {
    if (layout) save(await pngBlob(view, shown, layout, options), `${base()}.png`);
  });
  $('export-pdf').addEventListener('click', async () => {
    if (layout) save(await pdfBlob(view, shown, layout, options), `${base()}.pdf`);
  });
  $('export-csv').addEventListener('click', () => {
    if (layout) save(new Blob([csvText(shown.leads, view.microvoltsPerUnit)], { type: 'text/csv' }), `${base()}.csv`);
  });
}

function wireCalipers() {
  const overlay = $('overlay');
  overlay.addEventListener('pointerdown', (event) => {
    if (!layout || event.button !== 0) return;
    const p = pagePoint(event);
    const cell = cellAt(layout.cells, p.x, p.y);
    if (!cell) return;
    const start = caliperPoint(cell, view, shown.beats, p.x, p.y);
    caliper = { cell, start, end: start };
    dragging = true;
    overlay.setPointerCapture(event.pointerId);
    drawOverlay();
    updateReadout();
  });
  overlay.addEventListener('pointermove', (event) => {
    if (!dragging || !caliper) return;
    const p = pagePoint(event);
    caliper.end = caliperPoint(caliper.cell, view, shown.beats, p.x, p.y);
    drawOverlay();
    updateReadout();
  });
  overlay.addEventListener('pointerup', () => { dragging = false; });
}

function wireKeys() {
  document.addEventListener('keydown', (event) => {
    // Lists and sliders keep their own arrow keys.
    const target = event.target;
    if (target instanceof HTMLSelectElement || (target instanceof HTMLInputElement && target.type !== 'checkbox')) return;
    const keys = {
      ArrowDown: () => openAt(current + 1), ArrowUp: () => openAt(current - 1),
      j: () => openAt(current + 1), k: () => openAt(current - 1),
      ArrowRight: () => setFrom(view.fromSeconds + 0.5), ArrowLeft: () => setFrom(view.fromSeconds - 0.5),
      '+': () => stepZoom(1), '=': () => stepZoom(1), '-': () => stepZoom(-1),
      Escape: () => { caliper = null; drawOverlay(); updateReadout(); },
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });
  $('scroller').addEventListener('wheel', (event) => {
    if (event.ctrlKey) {
      event.preventDefault();
      const rect = $('scroller').getBoundingClientRect();
      stepZoom(event.deltaY < 0 ? 1 : -1, { x: event.clientX - rect.left, y: event.clientY - rect.top });
    } else if (event.shiftKey && shown && shown.leads) {
      event.preventDefault();
      setFrom(view.fromSeconds + (event.deltaY > 0 ? 0.2 : -0.2));
    }
  }, { passive: false });
}

function wireDrop() {
  const veil = $('drop-veil');
  window.addEventListener('dragover', (event) => { event.preventDefault(); veil.hidden = false; });
  window.addEventListener('dragleave', (event) => { if (!event.relatedTarget) veil.hidden = true; });
  window.addEventListener('drop', async (event) => {
    event.preventDefault();
    veil.hidden = true;
    timing.droppedAt = performance.now();
    await openFiles(await filesFromDrop(event.dataTransfer));
  });
}

let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(draw, 100);
});

async function start() {
  const [loaded, items] = await Promise.all([
    loadLibrary(), fetch(new URL('./items.json', import.meta.url)).then((r) => r.json()),
  ]);
  library = loaded;
  catalogue = itemCatalogue(items);
  view.microvoltsPerUnit = catalogue.scales.rhythmMicrovoltsPerUnit;
  view.referenceMicrovoltsPerUnit = catalogue.scales.referenceMicrovoltsPerUnit;
  wireControls();
  wireCalipers();
  wireKeys();
  wireDrop();
}

const ready = start();
window.ecgplugViewer = testHook({
  ready, view, options, timing, openFiles, library: () => library,
  shown: () => shown, layout: () => layout, files: () => files, current: () => current,
});
ready.catch((error) => setBanner(`The viewer could not start: ${error}`, 'error'));
