// The results pages in headless Chromium: `quorl serve` over a generated
// site with accounts, a staff account logged in through the browser's own
// HTTP Basic prompt. Checks that the pages load with no console error, that
// the plots hold one mark per score, question and objective, that the CSV
// link downloads the rows the table shows, that axe-core finds no serious or
// critical violation, that a player is refused, and that the page fits a
// phone's width and prints without its controls. Keeps screenshots in --out
// (results_page_top.png is the README's picture, docs/results_page.png).
//
// usage: node results_pages_test.js --quorl QUORL --write-site WRITER --out DIR
// Fails (never skips) when Chromium or the npm packages are missing.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function fail(message) {
  console.error(`results pages browser test: ${message}`);
  process.exit(1);
}

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) fail(`missing ${name} argument`);
  return process.argv[at + 1];
}

// Chromium from QUORL_CHROMIUM or on PATH.
function findChromium() {
  if (process.env.QUORL_CHROMIUM) return process.env.QUORL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

function requirePackage(name) {
  try {
    return require(name);
  } catch {
    fail(`the npm package ${name} is missing: run the BrowserPackages test (ctest -R BrowserPackages), or ` +
         '`npm ci` in a folder holding tests/browser/package.json and package-lock.json, with NODE_PATH set ' +
         'to its node_modules');
  }
}

// Starts `quorl serve` and resolves with its base URL once it serves.
function startServer(quorl, site, accounts, env) {
  const child = spawn(quorl, ['serve', site, '--accounts', accounts, '--quiet'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let out = '', err = '';
    child.stdout.on('data', (data) => {
      out += data;
      const m = /at (http:\/\/\S+\/)/.exec(out);
      if (m) resolve({ child, base: m[1] });
    });
    child.stderr.on('data', (data) => { err += data; });
    child.on('exit', (code) => reject(new Error(`quorl serve exited (${code}): ${err}`)));
  });
}

async function main() {
  const quorl = option('--quorl');
  const writeSite = option('--write-site');
  const out = option('--out');
  const chromium = findChromium();
  if (!chromium) {
    fail('Chromium is missing: install it with `apt-get install chromium` (scripts/deps.sh does, as root), ' +
         'or set QUORL_CHROMIUM to its path');
  }
  const puppeteer = requirePackage('puppeteer-core');
  requirePackage('axe-core');
  const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

  fs.mkdirSync(out, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quorl-browser-'));
  const site = path.join(tmp, 'site');
  const accounts = path.join(tmp, 'accounts');
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads);
  execFileSync(writeSite, [site, accounts]);

  // The server reads no settings of the user or the machine running the test.
  const conf = path.join(tmp, 'quorl.conf');
  fs.writeFileSync(conf, '');
  const env = { ...process.env, QUORL_CONFIG: conf, QUORL_SYSTEM_CONFIG: conf,
                QUORL_REGISTRY_DIR: path.join(tmp, 'registry'), QUORL_OUTBOX_DIR: path.join(tmp, 'outbox') };
  for (const name of Object.keys(env)) if (name.startsWith('QUORL_ANALYSIS_')) delete env[name];

  const results = [];
  const check = (name, ok, detail = '') => {
    results.push({ name, ok });
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
  };

  let server = null, browser = null;
  try {
    server = await startServer(quorl, site, accounts, env);
    const staff = 'Basic ' + Buffer.from('ms.lee:staff-pw').toString('base64');
    const fetchText = async (url) => {
      const reply = await fetch(url, { headers: { Authorization: staff } });
      return { status: reply.status, text: await reply.text() };
    };
    const analysis = JSON.parse((await fetchText(server.base + 'results/final_qvxm.json')).text);

    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'];
    // Chromium refuses to start as root with its sandbox; only then is it
    // turned off (the sandbox protects the user from the pages it renders).
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      args,
      userDataDir: path.join(tmp, 'profile'),
      protocolTimeout: 30000,
    });

    const page = await browser.newPage();
    page.setDefaultTimeout(30000);
    const problems = [];
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
    await page.authenticate({ username: 'ms.lee', password: 'staff-pw' });
    await page.setViewport({ width: 1280, height: 1300 });

    const axeCheck = async (name) => {
      await page.evaluate(axeSource);
      const found = await page.evaluate(async () => {
        const r = await window.axe.run(document, { resultTypes: ['violations'] });
        return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length }));
      });
      const bad = found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
      check(`${name}: axe finds no serious or critical violation`, bad.length === 0, JSON.stringify(bad));
      for (const v of found.filter((x) => !bad.includes(x))) console.log(`     axe (${v.impact}): ${v.id}`);
    };

    // The listing.
    let reply = await page.goto(server.base + 'results/', { waitUntil: 'load' });
    check('listing answers 200', reply.status() === 200, String(reply.status()));
    check('listing is UTF-8 HTML', reply.headers()['content-type'] === 'text/html; charset=utf-8');
    const link = await page.$('a[href="final_qvxm"]');
    check('listing links the exam', link !== null);
    await axeCheck('listing');
    await page.screenshot({ path: path.join(out, 'results_listing.png') });

    // The exam's page, reached through the link.
    const [navigation] = await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), link.click()]);
    check('exam page answers 200', navigation.status() === 200, String(navigation.status()));
    check('exam page has its title', (await page.title()) === 'Results: Final exam - Quorl', await page.title());
    const counts = await page.evaluate(() => ({
      scores: document.querySelectorAll('#plot-scores .mark').length,
      items: [...document.querySelectorAll('#plot-items .mark')].map((e) => e.dataset.question),
      objectives: [...document.querySelectorAll('#plot-objectives .mark')].map((e) => e.dataset.objective),
      rows: [...document.querySelectorAll('#questions tbody tr')].map((tr) => ({
        cells: [...tr.children].map((c) => c.textContent),
        flags: [...tr.querySelectorAll('.flag')].map((f) => f.textContent).join(' '),
      })),
    }));
    check('histogram: one bar per score 0..questions', counts.scores === analysis.questions + 1,
          `${counts.scores} bars for ${analysis.questions} questions`);
    const plotted = analysis.items.filter((i) => i.facility !== null).map((i) => i.id);
    check('scatter: one mark per question', plotted.length === analysis.items.length &&
          JSON.stringify(counts.items) === JSON.stringify(plotted), JSON.stringify(counts.items));
    check('mastery: one bar per objective',
          JSON.stringify(counts.objectives) === JSON.stringify(analysis.objectives.map((o) => o.id)),
          JSON.stringify(counts.objectives));
    check('table: one row per question', counts.rows.length === analysis.items.length);
    await axeCheck('exam page');
    await page.screenshot({ path: path.join(out, 'results_page.png'), fullPage: true });
    // Its first screen: the picture of the page in the README.
    await page.screenshot({ path: path.join(out, 'results_page_top.png') });

    // The CSV link downloads what the table shows and what the server serves.
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
                                                        eventsEnabled: true });
    const done = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the CSV download did not complete in 15 s')), 15000);
      session.on('Browser.downloadProgress', (e) => {
        if (e.state === 'completed' || e.state === 'canceled') {
          clearTimeout(timer);
          resolve(e.state);
        }
      });
    });
    await page.click('a[href^="final_qvxm.csv"]');
    const state = await done;
    const file = path.join(downloads, 'final_qvxm.csv');
    check('CSV link downloads final_qvxm.csv', state === 'completed' && fs.existsSync(file), state);
    if (fs.existsSync(file)) {
      const csv = fs.readFileSync(file, 'utf8');
      check('downloaded CSV is the served CSV',
            csv === (await fetchText(server.base + 'results/final_qvxm.csv')).text);
      const lines = csv.split('\r\n').filter((l) => l !== '');
      const rows = lines.slice(1).map((l) => l.split(','));
      // id, objective, attempts and flags as the table shows them.
      const same = (r, i) => r[0] === counts.rows[i].cells[0] && r[1] === counts.rows[i].cells[1] &&
                             r[2] === counts.rows[i].cells[2] && r[8] === counts.rows[i].flags;
      check('downloaded CSV has the rows of the table', rows.length === counts.rows.length && rows.every(same),
            lines.slice(0, 3).join(' | '));
    }
    check('exam page loads with no console error', problems.length === 0, problems.join('; '));

    // A phone: nothing wider than the screen but the tables' own scroll.
    await page.setViewport({ width: 375, height: 740, isMobile: true, deviceScaleFactor: 2 });
    await page.reload({ waitUntil: 'load' });
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: window.innerWidth }));
    check('fits a phone\'s width', widths.page <= widths.screen, JSON.stringify(widths));
    await page.screenshot({ path: path.join(out, 'results_page_phone.png') });

    // Print: the controls are left out.
    await page.emulateMediaType('print');
    const hidden = await page.evaluate(() => ['.filter', '.downloads', '.bar'].every(
        (s) => getComputedStyle(document.querySelector(s)).display === 'none'));
    check('print leaves out the form, downloads and navigation', hidden);
    await page.emulateMediaType(null);

    // A player is refused.
    const context = await browser.createBrowserContext();
    const player = await context.newPage();
    await player.authenticate({ username: 'kiosk', password: 'kiosk-pw' });
    reply = await player.goto(server.base + 'results/final_qvxm');
    check('a player is refused (403)', reply.status() === 403, String(reply.status()));
    await context.close();
  } finally {
    if (browser) await browser.close();
    if (server) server.child.kill('SIGTERM');
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => fail(e.stack || String(e)));
