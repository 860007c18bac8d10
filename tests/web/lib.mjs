// What the browser tests share: the service started on a free port, the
// tool making learners and codes, the test database read by psql, and
// Debian's chromium driven by playwright-core.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const owner = process.env.RUVEX_OWNER;

export function tool(args, input = '') {
    return execFileSync(process.env.RUVEX_BANK, args, { input, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'] });
}

// A learner with her password ('' for none); returns her ID.
export function addLearner(name, password = '') {
    const out = tool(['learner', 'add', owner, name], password + '\n');
    return Number(out.trim().split(' ').pop().replace('ruvex_u', ''));
}

export function addInstructor(name, password) {
    const out = tool(['instructor', 'add', owner, name], password + '\n');
    return out.trim().split(' ').pop();
}

export function codeFor(name) {
    return tool(['learner', 'code', owner, name]).trim();
}

// One value (or rows joined by newlines) as the tables' owner, or as another role.
export function sql(statement, conninfo = owner) {
    return execFileSync('psql', ['-Atq', '-v', 'ON_ERROR_STOP=1', conninfo, '-c', statement], { encoding: 'utf8' }).trim();
}

export function as(role) {
    return owner.replace(/user=\S+/, `user=${role}`);
}

// ruvex-web on a free port; stop() ends it.
export async function startService(extra = []) {
    const child = spawn(process.env.RUVEX_WEB, ['--port', '0', '--server', process.env.RUVEX_SERVICE, ...extra], {
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: child.stdout });
    const url = await new Promise((resolve, reject) => {
        child.once('exit', (code) => reject(new Error(`ruvex-web ended with ${code}`)));
        lines.once('line', resolve);
    });
    return {
        url: url.replace(/\/$/, ''),
        stop: () =>
            new Promise((resolve) => {
                if (child.exitCode !== null) return resolve(child.exitCode);
                child.once('exit', resolve);
                child.kill('SIGTERM');
            }),
    };
}

export async function launch() {
    return chromium.launch({
        executablePath: process.env.RUVEX_CHROMIUM,
        // Chromium's sandbox refuses to run as root.
        args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
}

export async function signIn(page, url, name, password) {
    await page.goto(url + '/vhod');
    await page.getByLabel('Имя').fill(name);
    await page.getByLabel('Пароль').fill(password);
    const [response] = await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Войти' }).click()]);
    return response;
}
