// Figures, not a test: item 3836 in the page (the library in WebAssembly,
// warm) as a ratio of the native .so timed by ecgplug_item_decode_bench in the
// same run, on each sample record of the Extended layout; and the time from a
// record dropped in to its page drawn.
//   node viewer_bench.mjs SITE_DIR ITEM_DECODE_BENCH EXAMPLES_DIR
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { serveSite } from '../tests/site_server.mjs';
import { openViewer } from '../tests/browser.mjs';

const ROUNDS = 7;
const DECODES = 400;
const [site, nativeBench, examples] = process.argv.slice(2).map((p) => path.resolve(p));
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const native = new Map();
for (const line of execFileSync(nativeBench, { encoding: 'utf8' }).split('\n')) {
  const found = line.match(/^3836 warm on (\S+): (\d+) ns/);
  if (found) native.set(found[1], Number(found[2]));
}

const server = await serveSite(site);
const { browser, page } = await openViewer(server.url, { deviceScaleFactor: 1 });
try {
  const ratios = [];
  for (const [name, nativeNs] of native) {
    const bytes = Array.from(fs.readFileSync(path.join(examples, name)));
    const rounds = [];
    for (let i = 0; i < ROUNDS; ++i) {
      rounds.push(await page.evaluate(([b, n]) => window.ecgplugViewer.timeDecodes(new Uint8Array(b), n), [bytes, DECODES]));
    }
    const pageNs = Math.min(...rounds) * 1e6;
    ratios.push(pageNs / nativeNs);
    console.log(`3836 warm in the page on ${name}: ${Math.round(pageNs)} ns, ${(pageNs / nativeNs).toFixed(2)} x the native .so (${nativeNs} ns)`);
  }
  console.log(`3836 warm in the page: ${median(ratios).toFixed(2)} x the native .so (median over ${ratios.length} records; target at most 3 x)`);
  const records = fs.readdirSync(examples).filter((f) => f.endsWith('.rec')).sort();
  const drawn = [];
  const shown = [];
  for (let i = 0; i < ROUNDS; ++i) {
    for (const name of records) {
      const bytes = Array.from(fs.readFileSync(path.join(examples, name)));
      const times = await page.evaluate(([n, b]) => window.ecgplugViewer.openBytes(n, new Uint8Array(b)), [name, bytes]);
      drawn.push(times.drawn);
      shown.push(times.shown);
    }
  }
  console.log(`drop to drawn page: ${median(drawn).toFixed(1)} ms median, ${Math.max(...drawn).toFixed(1)} ms slowest; ` +
    `to the frame that shows it: ${median(shown).toFixed(1)} ms median (${drawn.length} opens of ${records.length} ` +
    'records: read, checks, decode, fields, 12-lead page at 3 x 4)');
} finally {
  await browser.close();
  server.close();
}
