// The pages a learner works on: a whole ticket by the keyboard, heard as
// well; an exam through a reload and a restart of the service, its verdict
// as soon as it is certain; what she did read back through the desktop's
// own store; another learner's work out of reach; a hostile bank text shown
// as text; a phone's width and a dark browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { addLearner, sql, as, owner, startService, launch, signIn } from './lib.mjs';

let service, browser;
const vera = { name: 'Вера Страницы', password: 'ruvex-test' };
const boris = { name: 'Борис Страницы', password: 'ruvex-test' };

// Her figures as the desktop's statistics read them (ConnectionStore).
function figures(id) {
    return JSON.parse(execFileSync(process.env.RUVEX_FIGURES, [owner, String(id)], { encoding: 'utf8' }));
}

const rightOf = (id) => Number(sql(`SELECT Otvet FROM AB WHERE ID = ${id}`));
const wrongOf = (id) => (rightOf(id) % 2) + 1;
// The question on show, from the exercise the server keeps for her.
function onShow(id) {
    const state = JSON.parse(sql(`SELECT Sostoyanie FROM Veb_Sessiya WHERE User_ID = ${id}`));
    return state.session.ids[state.session.position - 1];
}

async function signedIn(who, options = {}) {
    const context = await browser.newContext({ viewport: { width: 360, height: 740 }, ...options });
    const page = await context.newPage();
    await signIn(page, service.url, who.name, who.password);
    assert.equal(new URL(page.url()).pathname, '/');
    return { context, page };
}

// Chooses the variant by its digit key and answers with Enter.
async function answerByKey(page, variant) {
    await page.keyboard.press(String(variant));
    assert.ok(await page.getByRole('radio', { checked: true }).isVisible());
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
}

before(async () => {
    vera.id = addLearner(vera.name, vera.password);
    boris.id = addLearner(boris.name, boris.password);
    service = await startService();
    browser = await launch();
});
after(async () => {
    await browser?.close();
    await service?.stop();
});

test('a whole ticket by the keyboard: each verdict heard, the results, stored where the desktop reads them', async () => {
    const { context, page } = await signedIn(vera);
    await page.getByRole('link', { name: 'Билеты' }).click();
    // 40 numbered tickets, each saying its LED in words too.
    assert.equal(await page.locator('button.ticket').count(), 40);
    await page.getByRole('button', { name: 'Билет 3: не решён' }).waitFor();
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Билет 3: не решён' }).click()]);
    for (let p = 1; p <= 20; ++p) {
        const id = 40 + p;
        await page.getByText(`Билет 3, вопрос ${p} из 20`).waitFor();
        // The answers are a radio group named by the question's text.
        const group = page.getByRole('radiogroup');
        assert.equal(await group.getAttribute('aria-labelledby'), 'q');
        const text = sql(`SELECT vopros FROM AB WHERE ID = ${id}`);
        assert.equal((await page.locator('#q').innerText()).trim(), text);
        const wrong = p === 7;
        await answerByKey(page, wrong ? wrongOf(id) : rightOf(id));
        const said = wrong ? `Неверно, правильный ответ ${rightOf(id)}` : 'Верно';
        await page.locator('#live').filter({ hasText: said }).waitFor();
        if (p < 20) await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Далее' }).click()]);
    }
    await page.getByRole('heading', { name: 'Итоги' }).waitFor();
    assert.match(await page.locator('.result').innerText(), /Ошибок: 1 из 20/);
    const f = figures(vera.id);
    assert.equal(f.answered, 20);
    assert.equal(f.right, 19);
    assert.equal(f.memoryAnswers, 20);
    assert.equal(sql(`SELECT Status FROM Bilety WHERE User_ID = ${vera.id} AND Bilet = 3`), '1');
    assert.equal(sql(`SELECT count(*) FROM Istoriya WHERE User_ID = ${vera.id} AND Rezhim = 'bilet'`), '20');
    await page.goto(service.url + '/bilety');
    await page.getByRole('button', { name: 'Билет 3: одна или две ошибки, ошибок: 1' }).waitFor();
    await context.close();
});

test('an exam outlives a reload and a restart of the service; two errors in a block end it at once', async () => {
    let { context, page } = await signedIn(vera);
    await page.goto(service.url + '/ekzamen');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Начать экзамен' }).click()]);
    for (let p = 1; p <= 3; ++p) {
        await page.getByText(`Экзамен, вопрос ${p} из 20`).waitFor();
        await answerByKey(page, rightOf(onShow(vera.id)));
        // Nothing of right or wrong is told during the exam.
        assert.equal(await page.locator('.verdict').count(), 0);
    }
    const clock = async () => Number(await page.locator('#clock').getAttribute('data-remaining-ms'));
    const before = await clock();
    assert.ok(before < 20 * 60 * 1000 && before > 19 * 60 * 1000, String(before));
    await page.reload();
    await page.getByText('Экзамен, вопрос 4 из 20').waitFor();
    assert.ok((await clock()) <= before);

    // The service goes and comes back: the exam and its clock are the server's.
    await service.stop();
    service = await startService();
    await page.goto(service.url + '/vopros');
    await page.getByText('Экзамен, вопрос 4 из 20').waitFor();
    assert.ok((await clock()) <= before);
    await answerByKey(page, wrongOf(onShow(vera.id)));
    await page.getByText('Экзамен, вопрос 5 из 20').waitFor();
    await answerByKey(page, wrongOf(onShow(vera.id)));
    await page.getByRole('heading', { name: 'Итоги' }).waitFor();
    await page.locator('#live').filter({ hasText: 'ЭКЗАМЕН НЕ СДАН (две ошибки в одном блоке)' }).waitFor();
    const exams = figures(vera.id).exams;
    assert.equal(exams.length, 1);
    assert.equal(exams[0].passed, false);
    assert.equal(exams[0].errors, 2);
    assert.equal(sql(`SELECT count(*) FROM Istoriya WHERE User_ID = ${vera.id} AND Rezhim = 'ekzamen'`), '5');
    await context.close();
});

test('one error in the main twenty: five extra questions with their minutes, then the verdict', async () => {
    const dina = { name: 'Дина Страницы', password: 'ruvex-test' };
    dina.id = addLearner(dina.name, dina.password);
    const { context, page } = await signedIn(dina);
    await page.goto(service.url + '/ekzamen');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Начать экзамен' }).click()]);
    for (let p = 1; p <= 20; ++p) {
        const id = onShow(dina.id);
        await answerByKey(page, p === 12 ? wrongOf(id) : rightOf(id));
    }
    await page.locator('#live').filter({ hasText: 'Допущена 1 ошибка. Дополнительно: 5 вопросов, 5 минут.' }).waitFor();
    await page.getByText('Экзамен, вопрос 21 из 25').waitFor();
    const left = Number(await page.locator('#clock').getAttribute('data-remaining-ms'));
    assert.ok(left > 20 * 60 * 1000, String(left)); // the five minutes added to what was left
    for (let p = 21; p <= 25; ++p) await answerByKey(page, rightOf(onShow(dina.id)));
    await page.locator('#live').filter({ hasText: 'ЭКЗАМЕН СДАН' }).waitFor();
    const [exam] = figures(dina.id).exams;
    assert.deepEqual([exam.questions, exam.errors, exam.passed], [25, 1, true]);
    await context.close();
});

test("the exam's clock is the server's: run out while nobody looked, the next page gives the verdict", async () => {
    const { context, page } = await signedIn(boris);
    await page.goto(service.url + '/ekzamen');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Начать экзамен' }).click()]);
    await answerByKey(page, rightOf(onShow(boris.id)));
    // Its start moved 21 minutes back, as if the phone had been put away.
    sql(`UPDATE Veb_Sessiya SET Sostoyanie = jsonb_set(Sostoyanie::jsonb, '{session,exam,start}',
         to_jsonb(((Sostoyanie::jsonb #>> '{session,exam,start}')::bigint - 21 * 60000)::text))::text
         WHERE User_ID = ${boris.id}`);
    await page.reload();
    await page.getByRole('heading', { name: 'Итоги' }).waitFor();
    await page.locator('#live').filter({ hasText: 'ЭКЗАМЕН НЕ СДАН (время истекло)' }).waitFor();
    const [exam] = figures(boris.id).exams;
    assert.equal(exam.passed, false);
    assert.equal(exam.errors, 19); // the unanswered count as errors of the verdict
    assert.equal(sql(`SELECT count(*) FROM Istoriya WHERE User_ID = ${boris.id} AND Rezhim = 'ekzamen'`), '1');
    await context.close();
});

test("another learner's exercise, forms and rows are out of reach", async () => {
    const v = await signedIn(vera);
    await v.page.goto(service.url + '/bilety');
    await Promise.all([v.page.waitForNavigation(), v.page.getByRole('button', { name: /^Билет 9:/ }).click()]);
    const veraCsrf = await v.page.locator('input[name="csrf"]').first().inputValue();
    const gleb = { name: 'Глеб Страницы', password: 'ruvex-test' };
    gleb.id = addLearner(gleb.name, gleb.password);
    const b = await signedIn(gleb);
    // Her exercise is not his: he has none.
    await b.page.goto(service.url + '/vopros');
    assert.equal(new URL(b.page.url()).pathname, '/');
    // Her form's token is no token of his.
    const refused = await b.page.request.post(service.url + '/otvet', {
        form: { csrf: veraCsrf, p: '1', otvet: '1' },
        maxRedirects: 0,
    });
    assert.equal(refused.status(), 403);
    // Under his role the table holds his row alone, if any.
    assert.equal(sql(`SELECT count(*) FROM Veb_Sessiya WHERE User_ID = ${vera.id}`, as(`ruvex_u${gleb.id}`)), '0');
    // Without a session nothing opens.
    const stranger = await browser.newContext();
    const s = await stranger.newPage();
    await s.goto(service.url + '/vopros');
    assert.equal(new URL(s.url()).pathname, '/vhod');
    await Promise.all([v.context.close(), b.context.close(), stranger.close()]);
});

test('a hostile bank text is shown as text, nothing of it runs', async () => {
    const hostile = `<img src=x onerror="window.hacked=1"><script>window.hacked=2</script>`;
    const saved = sql(`SELECT vopros || chr(1) || variant1 FROM AB WHERE ID = 1`).split('\u0001');
    sql(`UPDATE AB SET vopros = $t$${hostile}$t$, variant1 = $t$<b>жирный</b> & "кавычки"$t$ WHERE ID = 1`);
    try {
        const { context, page } = await signedIn(vera);
        let alerted = false;
        page.on('dialog', (d) => {
            alerted = true;
            d.dismiss();
        });
        await page.goto(service.url + '/bilety');
        await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: /^Билет 1:/ }).click()]);
        assert.equal((await page.locator('#q').innerText()).trim(), hostile);
        await page.getByText('<b>жирный</b> & "кавычки"').waitFor();
        assert.equal(await page.locator('main img[src="x"], main b, main script').count(), 0);
        assert.equal(await page.evaluate(() => window.hacked), undefined);
        assert.equal(alerted, false);
        await context.close();
    } finally {
        sql(`UPDATE AB SET vopros = $t$${saved[0]}$t$, variant1 = $t$${saved[1]}$t$ WHERE ID = 1`);
    }
});

test('a question with its picture fits a phone, dark when the browser prefers it', async () => {
    const { context, page } = await signedIn(vera, { colorScheme: 'dark' });
    const id = Number(sql('SELECT min(ID) FROM AB WHERE octet_length(kartinka) > 0'));
    await page.goto(service.url + '/bilety');
    await Promise.all([
        page.waitForNavigation(),
        page.getByRole('button', { name: new RegExp(`^Билет ${Math.ceil(id / 20)}:`) }).click(),
    ]);
    // The questions before it put off till the end.
    for (let p = 1; p < (id - 1) % 20 + 1; ++p)
        await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Пропустить' }).click()]);
    const img = page.getByRole('img', { name: 'Рисунок к вопросу' });
    await img.waitFor();
    assert.ok(await img.evaluate((i) => i.complete && i.naturalWidth > 0));
    const response = await page.request.get(await img.evaluate((i) => i.src));
    assert.equal(response.headers()['content-type'], 'image/jpeg');
    assert.match(response.headers()['cache-control'], /max-age=\d+/);
    assert.ok(response.headers()['etag']);
    // Nothing wider than the phone; the page dark, its text light.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    const [bg, fg] = await page.evaluate(() => {
        const s = getComputedStyle(document.body);
        return [s.backgroundColor, s.color];
    });
    const light = (c) => c.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0) / 3;
    assert.ok(light(bg) < 60 && light(fg) > 180, `${bg} / ${fg}`);
    await context.close();
});

test('a topic, the marathon and today\'s plan: leaving asks first, and keeps the answers the desktop keeps', async () => {
    const anna = { name: 'Анна Режимы', password: 'ruvex-test' };
    anna.id = addLearner(anna.name, anna.password);
    const { context, page } = await signedIn(anna);
    const leave = async (asked) => {
        await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Закончить упражнение' }).click()]);
        await page.getByRole('heading', { name: asked }).waitFor();
        await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Да' }).click()]);
        assert.equal(new URL(page.url()).pathname, '/');
    };
    // A topic round left midway stores nothing, as on the desktop.
    await page.goto(service.url + '/temy');
    await Promise.all([page.waitForNavigation(), page.locator('ul.topics button').first().click()]);
    await page.getByText(/^Тема, вопрос 1 из 20 \(Билет \d+, вопрос \d+\)$/).waitFor();
    await answerByKey(page, wrongOf(onShow(anna.id)));
    await leave('Закончить упражнение? Ответы не будут записаны.');
    assert.equal(figures(anna.id).answered, 0);

    // A marathon's answers stay when it is left; the one wrong is there to work on.
    await page.goto(service.url + '/rezhimy');
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: /^Марафон/ }).click()]);
    await page.getByText('Марафон, вопрос 1 из 20', { exact: false }).waitFor();
    await answerByKey(page, wrongOf(onShow(anna.id)));
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Далее' }).click()]);
    await answerByKey(page, rightOf(onShow(anna.id)));
    await leave('Закончить упражнение? Ответы будут записаны.');
    const f = figures(anna.id);
    assert.equal(f.answered, 2);
    assert.equal(f.right, 1);
    assert.equal(sql(`SELECT count(*) FROM Istoriya WHERE User_ID = ${anna.id} AND Rezhim = 'marafon'`), '2');
    await page.goto(service.url + '/rezhimy');
    await page.getByRole('button', { name: 'Работа над ошибками (1)' }).waitFor();

    // Today's plan asks for the exam's day first, then builds toward it.
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: /^План на сегодня/ }).click()]);
    const day = new Date(Date.now() + 30 * 86400e3).toISOString().slice(0, 10);
    await page.getByLabel('День экзамена').fill(day);
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Задать' }).click()]);
    await page.getByText(/^План на сегодня, вопрос 1 из \d+/).waitFor();
    assert.equal(sql(`SELECT Data_ekzamena FROM Users WHERE ID = ${anna.id}`), day);
    await page.goto(service.url + '/statistika');
    await page.getByText(/План на сегодня: вопросов: \d+/).waitFor();
    await page.getByText('Отвечено вопросов: 2 из 800', { exact: false }).waitFor();
    // The day is changed where the desktop changes it: with the statistics.
    assert.equal(await page.getByLabel('День экзамена').inputValue(), day);
    const later = new Date(Date.now() + 60 * 86400e3).toISOString().slice(0, 10);
    await page.getByLabel('День экзамена').fill(later);
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Задать' }).click()]);
    assert.equal(sql(`SELECT Data_ekzamena FROM Users WHERE ID = ${anna.id}`), later);
    // A day gone by is refused in words, and the day set stays.
    await page.goto(service.url + '/statistika');
    await page.getByLabel('День экзамена').fill(new Date(Date.now() - 2 * 86400e3).toISOString().slice(0, 10));
    const [refusal] = await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Задать' }).click()]);
    assert.equal(refusal.status(), 400); // what she sent, not a failure of the service
    await page.getByText('День экзамена не может быть в прошлом.').waitFor();
    assert.equal(sql(`SELECT Data_ekzamena FROM Users WHERE ID = ${anna.id}`), later);
    await context.close();
});
