// Measurements on a PNG screenshot: the pitch of the 5 mm grid's lines along
// a row, and where dark ink lies in a column. Decodes the PNG with node's zlib.
import zlib from 'node:zlib';

function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const channels = png[25] === 6 ? 4 : 3;
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const predictor = [0, a, b, (a + b) >> 1,
        Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, pixel: (x, y) => { const i = y * stride + x * channels; return [pixels[i], pixels[i + 1], pixels[i + 2]]; } };
}

const cache = new WeakMap();
const image = (png) => { if (!cache.has(png)) cache.set(png, decodePng(png)); return cache.get(png); };
const isMajorLine = ([r, g, b]) => r > 180 && g < 170 && b < 170 && r - g > 60;
const isInk = ([r, g, b]) => r < 110 && g < 110 && b < 120;

// The median distance (px) between the centres of major grid lines crossed by row y from x0 to x1.
export function measurePitch(png, y, x0, x1) {
  const img = image(png);
  const row = Math.round(y);
  const centres = [];
  let runStart = -1;
  for (let x = Math.round(x0); x <= Math.round(x1); ++x) {
    const on = isMajorLine(img.pixel(x, row));
    if (on && runStart < 0) runStart = x;
    if (!on && runStart >= 0) { centres.push((runStart + x - 1) / 2); runStart = -1; }
  }
  const steps = centres.slice(1).map((c, i) => c - centres[i]).sort((a, b) => a - b);
  if (steps.length < 3) return NaN;
  // The mean over the lines measured, from the first to the last line.
  const span = centres[centres.length - 1] - centres[0];
  const median = steps[steps.length >> 1];
  return span / Math.round(span / median);
}

// The centre (px) of the dark ink met in column x between y0 and y1.
export function inkCentreInColumn(png, x, y0, y1) {
  const img = image(png);
  let sum = 0;
  let count = 0;
  for (let y = Math.round(y0); y <= Math.round(y1); ++y) {
    if (isInk(img.pixel(Math.round(x), y))) { sum += y; count += 1; }
  }
  return count ? sum / count : NaN;
}
