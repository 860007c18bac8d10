// Signing in: a wrong password, the right one, a one-time code and the
// password it asks for, the throttle, and a session the instructor ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { addLearner, addInstructor, codeFor, sql, as, startService, launch, signIn } from './lib.mjs';

let service, browser;
const vera = { name: 'Вера Веб', password: 'ruvex-test' };

before(async () => {
    vera.id = addLearner(vera.name, vera.password);
    service = await startService();
    browser = await launch();
});
after(async () => {
    await browser?.close();
    await service?.stop();
});

test('a wrong password is refused and makes no session; the right one signs in', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    let response = await signIn(page, service.url, vera.name, 'не тот');
    assert.equal(response.status(), 401);
    await page.getByText('Неверное имя или пароль.').waitFor();
    assert.equal((await context.cookies()).filter((c) => c.name === 'ruvex').length, 0);
    assert.equal(sql(`SELECT count(*) FROM Veb_Seansy WHERE Uchenik = ${vera.id}`), '0');

    response = await signIn(page, service.url, vera.name, vera.password);
    assert.equal(new URL(page.url()).pathname, '/');
    const headers = response.headers();
    assert.match(headers['content-security-policy'], /script-src 'self'/);
    assert.match(headers['content-security-policy'], /frame-ancestors 'none'/);
    assert.equal(headers['x-content-type-options'], 'nosniff');
    const [cookie] = (await context.cookies()).filter((c) => c.name === 'ruvex');
    assert.ok(cookie.httpOnly);
    assert.equal(cookie.sameSite, 'Strict');
    // A 256-bit token; the table holds its hash only.
    assert.ok(Buffer.from(cookie.value, 'base64url').length >= 32);
    assert.equal(sql(`SELECT count(*) FROM Veb_Seansy WHERE Uchenik = ${vera.id}`), '1');
    assert.equal(sql(`SELECT count(*) FROM Veb_Seansy WHERE Hash = '${cookie.value}'`), '0');

    // Signing out ends the session on the server too.
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Выйти' }).click()]);
    assert.equal(new URL(page.url()).pathname, '/vhod');
    assert.equal(sql(`SELECT count(*) FROM Veb_Seansy WHERE Uchenik = ${vera.id}`), '0');
    await context.close();
});

test('a form without its token is refused', async () => {
    const form = new URLSearchParams({ imya: vera.name, parol: vera.password, csrf: 'x' });
    const response = await fetch(service.url + '/vhod', { method: 'POST', body: form, redirect: 'manual' });
    assert.equal(response.status, 403);
    assert.equal(response.headers.get('set-cookie')?.includes('ruvex='), false);
});

test('a code signs in once, asks for a password first, and is stored as a hash', async () => {
    const anna = { name: 'Анна Код' };
    anna.id = addLearner(anna.name);
    const code = codeFor(anna.name);
    assert.match(code, /^([0-9a-z]{4}-){6}[0-9a-z]{4}$/);
    assert.equal(sql(`SELECT count(*) FROM Veb_Kody WHERE Uchenik = ${anna.id}`), '1');
    assert.equal(sql(`SELECT count(*) FROM Veb_Kody WHERE Hash LIKE '%${code.slice(0, 4)}%' AND Hash = '${code}'`), '0');
    // Only the service reads the codes: not a learner, not an instructor.
    const teacher = addInstructor('Учитель Веб', 'ruvex-test');
    for (const role of [`ruvex_u${vera.id}`, teacher])
        assert.throws(() => sql('SELECT count(*) FROM Veb_Kody', as(role)), /permission denied|нет доступа/);

    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(service.url + '/vhod/kod');
    // Typed as people do: capitals and spaces.
    await page.getByLabel('Код от преподавателя').fill(code.toUpperCase().replaceAll('-', ' '));
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Войти' }).click()]);
    assert.equal(new URL(page.url()).pathname, '/vhod/parol');
    assert.equal(sql(`SELECT count(*) FROM Veb_Kody WHERE Uchenik = ${anna.id}`), '0');
    assert.match(sql(`SELECT Chto FROM Zhurnal WHERE Kto = 'ruvex_u${anna.id}' ORDER BY ID`), /одноразовому коду/);
    // Nothing else opens until she has a password.
    await page.goto(service.url + '/');
    assert.equal(new URL(page.url()).pathname, '/vhod/parol');
    await page.getByLabel(/Новый пароль/).fill('длинный пароль');
    await page.getByLabel('Ещё раз').fill('другой пароль');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Сохранить' }).click()]);
    await page.getByText('Пароли не совпадают.').waitFor();
    await page.getByLabel(/Новый пароль/).fill('длинный пароль');
    await page.getByLabel('Ещё раз').fill('длинный пароль');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Сохранить' }).click()]);
    assert.equal(new URL(page.url()).pathname, '/');
    await context.close();

    // The code is spent; the password she chose works, on the server itself too.
    const again = await browser.newContext();
    const second = await again.newPage();
    await second.goto(service.url + '/vhod/kod');
    await second.getByLabel('Код от преподавателя').fill(code);
    await Promise.all([second.waitForNavigation(), second.getByRole('button', { name: 'Войти' }).click()]);
    await second.getByText('Код неверен, уже использован или устарел.').waitFor();
    await signIn(second, service.url, anna.name, 'длинный пароль');
    assert.equal(new URL(second.url()).pathname, '/');
    await again.close();
});

test('the instructor ends a learner\'s sessions', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await signIn(page, service.url, vera.name, vera.password);
    assert.equal(new URL(page.url()).pathname, '/');
    const teacher = sql(`SELECT Rol FROM Users WHERE Name = 'Учитель Веб'`);
    assert.equal(sql(`SELECT ruvex_web_revoke(${vera.id})`, as(teacher)), '1');
    await page.goto(service.url + '/');
    assert.equal(new URL(page.url()).pathname, '/vhod');
    // A learner cannot end another's.
    assert.throws(() => sql(`SELECT ruvex_web_revoke(${vera.id})`, as(`ruvex_u${vera.id}`)), /permission denied|нет доступа/);
    await context.close();
});

test('failed attempts are throttled per name and per address before the server is asked', async () => {
    const strict = await startService(['--failures-per-name', '3', '--failures-per-address', '6']);
    const context = await browser.newContext();
    const page = await context.newPage();
    for (let i = 0; i < 3; ++i) assert.equal((await signIn(page, strict.url, vera.name, 'мимо')).status(), 401);
    // Now even the right password waits, with the time to wait said.
    const response = await signIn(page, strict.url, vera.name, vera.password);
    assert.equal(response.status(), 429);
    assert.ok(Number(response.headers()['retry-after']) > 0);
    await page.getByText(/Слишком много попыток входа/).waitFor();
    // Another name from the same address goes on until the address's limit.
    const statuses = [];
    for (let i = 0; i < 4; ++i) statuses.push((await signIn(page, strict.url, `Никто ${i}`, 'мимо')).status());
    assert.deepEqual(statuses, [401, 401, 401, 429]);
    await context.close();
    await strict.stop();
});

// A sign-in attempt by fetch, as from the given X-Forwarded-For.
async function attempt(url, name, forwardedFor) {
    const form = await fetch(url + '/vhod');
    const cookie = form.headers.get('set-cookie').split(';')[0];
    const csrf = (await form.text()).match(/name="csrf" value="([^"]+)"/)[1];
    const response = await fetch(url + '/vhod', {
        method: 'POST',
        body: new URLSearchParams({ imya: name, parol: 'мимо', csrf }),
        headers: { cookie, 'x-forwarded-for': forwardedFor },
        redirect: 'manual',
    });
    return response.status;
}

test('X-Forwarded-For counts only from the trusted proxy', async () => {
    const open = await startService(['--failures-per-address', '2']);
    // Not from a proxy: a forged header changes nothing, the peer is counted.
    const forged = [];
    for (const from of ['10.0.0.1', '10.0.0.2', '10.0.0.3']) forged.push(await attempt(open.url, `Имя ${from}`, from));
    assert.deepEqual(forged, [401, 401, 429]);
    await open.stop();
    const behind = await startService(['--failures-per-address', '2', '--trusted-proxy', '127.0.0.1']);
    const seen = [];
    for (const from of ['10.0.0.1', '10.0.0.1', '10.0.0.1', '10.0.0.2'])
        seen.push(await attempt(behind.url, `Имя ${seen.length}`, from));
    assert.deepEqual(seen, [401, 401, 429, 401]);
    await behind.stop();
});
