// The viewer in a real browser: every sample record decodes in the page to
// exactly what `ecgplug decode` writes, a damaged record and a PNG show their
// banners, the page is drawn to scale (grid pitch, calibration pulse) at two
// zoom levels, a caliper reads a beat table interval, the exports are what
// they claim, and the page makes no request after it has loaded and logs no
// error.
//   node viewer_check.mjs SITE_DIR ECGPLUG_TOOL EXAMPLES_DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { serveSite } from './site_server.mjs';
import { openViewer, findChromium } from './browser.mjs';
import { measurePitch, inkCentreInColumn } from './screenshot_measure.mjs';

const SKIP = 77;
const [site, tool, examples] = process.argv.slice(2).map((p) => path.resolve(p));
if (!findChromium()) {
  console.log('SKIP: no chromium (install Debian\'s chromium, or set CHROMIUM)');
  process.exit(SKIP);
}

const failures = [];
const check = (ok, message) => {
  if (!ok) failures.push(message);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${message}`);
};

const WAVEBLOCK_NAMES = ['I', 'II', 'V1', 'V2', 'V3', 'V4', 'V5', 'V6', 'III', 'aVR', 'aVL', 'aVF'];

// `ecgplug decode --raw` (and --reference) as 12 arrays by WaveBlock position.
function toolSamples(file, reference) {
  const csv = execFileSync(tool, ['decode', '--raw', ...(reference ? ['--reference'] : []), file, '-o', '-'],
    { encoding: 'utf8', maxBuffer: 64 << 20 });
  const rows = csv.trim().split('\n');
  const names = rows[0].split(',').map((name) => name.split(' (')[0]);  // "I (adu)"
  const leads = WAVEBLOCK_NAMES.map(() => []);
  for (const row of rows.slice(1)) {
    const cells = row.split(',');
    for (let c = 1; c < cells.length; ++c) leads[WAVEBLOCK_NAMES.indexOf(names[c])].push(Number(cells[c]));
  }
  return leads;
}

function firstDifference(ours, theirs) {
  if (!ours) return 'no samples in the page';
  for (let k = 0; k < 12; ++k) {
    if (ours[k].length !== theirs[k].length) return `${WAVEBLOCK_NAMES[k]}: ${ours[k].length} samples, tool ${theirs[k].length}`;
    for (let i = 0; i < theirs[k].length; ++i) {
      if (ours[k][i] !== theirs[k][i]) return `${WAVEBLOCK_NAMES[k]}[${i}]: page ${ours[k][i]}, tool ${theirs[k][i]}`;
    }
  }
  return null;
}

const toolInfo = (file) => JSON.parse(execFileSync(tool, ['info', '--json', '--no-samples', file], { encoding: 'utf8' }));
// The tool's message for an unusable file: "ecgplug: PATH: MESSAGE" on standard error.
function toolProblem(file) {
  const run = spawnSync(tool, ['info', file], { encoding: 'utf8' });
  return run.stderr.trim().split('\n')[0].slice(`ecgplug: ${file}: `.length);
}

const server = await serveSite(site);
const { browser, page, problems } = await openViewer(server.url);
const loadedRequests = server.requests.length;
const hook = (body, arg) => page.evaluate(body, arg);
// The viewer's state, the page's box, a screenshot and page millimetres to its pixels.
async function onScreen() {
  const view = await hook(() => window.ecgplugViewer.view());
  const box = await page.locator('#page').boundingBox();
  const shot = await page.screenshot();
  const toX = (mm) => (box.x + mm * view.pixelsPerMm) * view.devicePixelRatio;
  const toY = (mm) => (box.y + mm * view.pixelsPerMm) * view.devicePixelRatio;
  return { view, box, shot, toX, toY };
}
const shownName = () => hook(() => window.ecgplugViewer.record() && window.ecgplugViewer.record().name);
const waitForRecord = (name) => page.waitForFunction((n) => {
  const r = window.ecgplugViewer.record();
  return r && r.name === n;
}, name);

try {
  // Every sample record, opened together through the file picker, and any
  // folder of records named by ECGPLUG_VIEWER_RECORDS through the folder
  // picker; stepped through with the keyboard.
  const records = fs.readdirSync(examples).filter((f) => f.endsWith('.rec')).sort();
  const compareAll = async (dir, names, shownNames) => {
    for (let i = 0; i < names.length; ++i) {
      if (i > 0) await page.keyboard.press('ArrowDown');
      await waitForRecord(shownNames[i]);
      const shown = await hook(() => window.ecgplugViewer.record());
      const file = path.join(dir, names[i]);
      const rhythm = firstDifference(shown.leads, toolSamples(file, false));
      check(rhythm === null, `${names[i]}: the page's 12 x 5000 samples equal ecgplug decode (${rhythm || 'identical'})`);
      const reference = firstDifference(shown.references, toolSamples(file, true));
      check(reference === null, `${names[i]}: the page's 12 x 600 reference beat samples equal ecgplug decode --reference (${reference || 'identical'})`);
      const info = toolInfo(file);
      check(shown.state.layout === info.layout, `${names[i]}: layout ${shown.state.layout}, the tool says ${info.layout}`);
    }
    check((await hook(() => window.ecgplugViewer.files().length)) === names.length, 'the file list holds every opened record');
  };
  await page.setInputFiles('#open-files', records.map((f) => path.join(examples, f)));
  await compareAll(examples, records, records);
  const extra = process.env.ECGPLUG_VIEWER_RECORDS;
  if (extra) {
    const names = fs.readdirSync(extra).filter((f) => f.endsWith('.rec')).sort((a, b) => a.localeCompare(b, undefined, { numeric: true }));
    await page.setInputFiles('#open-folder', extra);
    await compareAll(extra, names, names.map((n) => `${path.basename(extra)}/${n}`));
  }

  // Files the page must refuse or warn about, each with the banner that says
  // what the tool says of it (standard error of `ecgplug info`): a record with
  // one byte of its waveform section changed and a truncated one through the
  // file picker, a large and a small PNG dropped onto the page.
  const sample = path.join(examples, records[0]);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-'));
  const damaged = Buffer.from(fs.readFileSync(sample));
  damaged[damaged.length - 40] ^= 0x5a;
  const cases = [
    { name: 'damaged.rec', bytes: damaged, drop: false },
    { name: 'truncated.rec', bytes: fs.readFileSync(sample).subarray(0, 2000), drop: false },
    { name: 'screenshot.png', bytes: await page.screenshot(), drop: true },
    { name: 'crop.png', bytes: await page.screenshot({ clip: { x: 0, y: 0, width: 64, height: 48 } }), drop: true },
  ];
  for (const { name, bytes, drop } of cases) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    if (drop) {
      const transfer = await page.evaluateHandle(([n, base64]) => {
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], n, { type: 'image/png' }));
        return data;
      }, [name, bytes.toString('base64')]);
      await page.dispatchEvent('#scroller', 'drop', { dataTransfer: transfer });
    } else {
      await page.setInputFiles('#open-files', file);
    }
    await waitForRecord(name);
    const banner = await hook(() => window.ecgplugViewer.banner());
    const expected = `${name}: ${toolProblem(file)}`;
    check(banner === expected && (await page.isVisible('#banner')), `${name} (${bytes.length} bytes): the banner shows "${expected}" (${banner})`);
  }

  // Drawn to scale: the 5 mm grid and the 1 mV pulse, measured on screenshots.
  await page.setInputFiles('#open-files', sample);
  await waitForRecord(records[0]);
  const pitches = [];
  for (const zoom of [1, 2]) {
    await hook((z) => {
      while (window.ecgplugViewer.view().zoom < z) document.getElementById('zoom-in').click();
    }, zoom);
    await page.evaluate(() => document.getElementById('scroller').scrollTo(0, 0));
    const { view, box, shot, toX, toY } = await onScreen();
    const dpr = view.devicePixelRatio;
    check(Math.abs(box.width - 297 * view.pixelsPerMm) < 1, `zoom ${zoom}: the page is 297 mm wide on screen`);
    const pitch = measurePitch(shot, toY(22.5), toX(18), toX(150));
    const expected = 5 * view.pixelsPerMm * dpr;
    pitches.push(pitch);
    check(Math.abs(pitch - expected) < 0.5, `zoom ${zoom}: 5 mm grid pitch ${pitch.toFixed(2)} px on the screenshot, ${expected.toFixed(2)} px expected`);
    const top = inkCentreInColumn(shot, toX(24), toY(30), toY(45));
    const baseline = inkCentreInColumn(shot, toX(20.75), toY(40), toY(52));
    const height = (baseline - top) / (view.pixelsPerMm * dpr);
    check(Math.abs(height - 10) < 0.2, `zoom ${zoom}: the calibration pulse is ${height.toFixed(2)} mm high (10 mm)`);
  }
  check(Math.abs(pitches[1] / pitches[0] - 2) < 0.02, `zoom 2 doubles the grid pitch (${(pitches[1] / pitches[0]).toFixed(3)})`);

  // The gain choice: at 20 mm/mV the pulse stands 20 mm high.
  await page.selectOption('#gain', '20');
  {
    const { view, box, shot, toX, toY } = await onScreen();
    const dpr = view.devicePixelRatio;
    const top = inkCentreInColumn(shot, toX(24), toY(22.5), toY(34));
    const baseline = inkCentreInColumn(shot, toX(20.75), toY(40), toY(52));
    const height = (baseline - top) / (view.pixelsPerMm * dpr);
    check(Math.abs(height - 20) < 0.2, `gain 20 mm/mV: the calibration pulse is ${height.toFixed(2)} mm high (20 mm)`);
  }
  await page.selectOption('#gain', '10');

  // Moving in time: → starts every column half a second later.
  const firstSeconds = async () => (await hook(() => window.ecgplugViewer.cells())).map((c) => c.firstSecond);
  const before = await firstSeconds();
  await page.keyboard.press('ArrowRight');
  const after = await firstSeconds();
  check(after.every((s, i) => Math.abs(s - before[i] - 0.5) < 1e-9), `→ moves every cell 0.5 s on in time (${before[0]} s to ${after[0]} s)`);
  await page.keyboard.press('ArrowLeft');

  // A caliper across two beats of the lead II strip reads the beat table's interval.
  while ((await hook(() => window.ecgplugViewer.view().zoom)) > 1) await page.click('#zoom-out');
  await page.evaluate(() => document.getElementById('scroller').scrollTo(0, 0));
  const intervals = toolInfo(sample).items['3719'].value;
  const beatMs = intervals.reduce((list, step, i) => [...list, i === 0 ? step : list[i - 1] + step], []);
  const view = await hook(() => window.ecgplugViewer.view());
  const box = await page.locator('#page').boundingBox();
  const at = (seconds) => box.x + (28.5 + seconds * 25) * view.pixelsPerMm;
  const stripY = box.y + (22 + 3 * 45 + 30) * view.pixelsPerMm;
  const k = beatMs.findIndex((ms, i) => i > 0 && beatMs[i - 1] > 300);
  await page.mouse.move(at(beatMs[k - 1] / 1000) + 1, stripY);
  await page.mouse.down();
  await page.mouse.move(at(beatMs[k] / 1000) - 1, stripY - 20, { steps: 5 });
  await page.mouse.up();
  const reading = Number(await page.getAttribute('#caliper-readout', 'data-milliseconds'));
  check(reading === intervals[k], `the caliper over beats ${k - 1} and ${k} reads ${reading} ms, the beat table ${intervals[k]} ms`);
  const readout = await page.textContent('#caliper-readout');
  check(readout.includes(`${(60000 / intervals[k]).toFixed(1)} /min`), `the caliper gives the heart rate of the interval (${readout})`);

  // Exports.
  const exported = async (kind) => Buffer.from(await hook((k) => window.ecgplugViewer.exportBlob(k), kind), 'base64');
  const csv = (await exported('csv')).toString();
  const toolCsv = execFileSync(tool, ['decode', sample, '-o', '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  check(csv === toolCsv, 'the CSV export is the text of ecgplug decode');
  const pngOut = await exported('png');
  check(pngOut.subarray(1, 4).toString() === 'PNG' && pngOut.readUInt32BE(16) === 3508 && pngOut.readUInt32BE(20) === 2480,
    'the PNG export is an A4 page at 300 dpi (3508 x 2480)');
  const pdf = await exported('pdf');
  const pdfText = pdf.toString('latin1');
  const xref = Number(pdfText.match(/startxref\n(\d+)\n%%EOF\n$/)?.[1]);
  check(pdfText.startsWith('%PDF-1.4') && pdfText.slice(xref, xref + 4) === 'xref' && pdfText.includes('/MediaBox [0 0 841.89 595.276]'),
    'the PDF export is one A4 landscape page with a correct cross-reference offset');

  check(server.requests.length === loadedRequests,
    `no request after the page loaded (${server.requests.slice(loadedRequests).map((r) => r.url).join(' ') || 'none'})`);
  check(problems.length === 0, `no console error (${problems.join('; ') || 'none'})`);
} finally {
  await browser.close();
  server.close();
}
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('all viewer checks passed');
