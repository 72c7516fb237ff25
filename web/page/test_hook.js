// window.ecgplugViewer: what the browser checks and the benchmark read and
// drive. `app` gives the viewer's state through getters.
import { pngBlob, pdfBlob, csvText } from './exporting.js';

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

function base64Of(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

export function testHook(app) {
  const { view, options, timing } = app;
  return {
    ready: app.ready,
    view: () => ({ ...view, pixelsPerMm: view.drawnPixelsPerMm, devicePixelRatio: window.devicePixelRatio }),
    record: () => {
      const shown = app.shown();
      return shown && {
        name: shown.name, error: shown.error || null, state: shown.state, beats: shown.beats,
        leads: shown.leads ? shown.leads.map((l) => Array.from(l)) : null,
        references: shown.references ? shown.references.map((l) => Array.from(l)) : null,
      };
    },
    cells: () => {
      const layout = app.layout();
      return layout ? layout.cells.map(({ lead, left, top, width, height, baseline, firstSecond, gain }) =>
        ({ lead, left, top, width, height, baseline, firstSecond, gain })) : [];
    },
    banner: () => {
      const banner = document.getElementById('banner');
      return banner.hidden ? null : banner.textContent;
    },
    timing: () => ({ ...timing }),
    files: () => app.files().map((f) => ({ name: f.name, bad: Boolean(f.bad) })),
    current: () => app.current(),
    // Opens bytes as if a file of that name had been dropped; answers the ms
    // until the page is drawn, and until the frame that shows it.
    openBytes: async (name, bytes) => {
      const start = performance.now();
      await app.openFiles([{ name, file: new File([bytes], name) }]);
      const drawn = timing.drawnAt - start;
      await nextFrame();
      return { drawn, shown: performance.now() - start };
    },
    // Decodes `bytes` `count` times after 20 unmeasured decodes; ms per decode.
    timeDecodes: async (bytes, count) => {
      const record = app.library().open(bytes);
      try {
        record.valid();
        for (let i = 0; i < 20; ++i) record.decode();
        const start = performance.now();
        for (let i = 0; i < count; ++i) record.decode();
        return (performance.now() - start) / count;
      } finally {
        record.close();
      }
    },
    // An export's bytes as base64, which a script driving the page reads in one piece.
    exportBlob: async (kind) => {
      const shown = app.shown();
      const layout = app.layout();
      const blob = kind === 'png' ? await pngBlob(view, shown, layout, options)
        : kind === 'pdf' ? await pdfBlob(view, shown, layout, options)
          : new Blob([csvText(shown.leads, view.microvoltsPerUnit)]);
      return base64Of(new Uint8Array(await blob.arrayBuffer()));
    },
  };
}
