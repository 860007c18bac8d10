// The pages' one script: what a page's result says is told to the live
// region (a screen reader hears it), digit keys choose an answer, the exam's
// clock counts down and the page asks the server once it has run out.
'use strict';
document.addEventListener('DOMContentLoaded', () => {
    const live = document.getElementById('live');
    const said = document.querySelector('[data-say]');
    // Filled after the page has settled: a region that changes is read out.
    if (live && said)
        setTimeout(() => { live.textContent = said.dataset.say; }, 150);

    document.addEventListener('keydown', (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey || event.target.matches('input[type="date"], textarea'))
            return;
        if (/^[1-5]$/.test(event.key)) {
            const radio = document.querySelector('.question-form input[name="otvet"][value="' + event.key + '"]');
            if (radio && !radio.disabled) {
                radio.checked = true;
                radio.focus();
                event.preventDefault();
            }
        }
    });

    const clock = document.getElementById('clock');
    if (clock) {
        const end = performance.now() + Number(clock.dataset.remainingMs);
        const tick = () => {
            const left = Math.max(0, Math.ceil((end - performance.now()) / 1000));
            clock.textContent = 'Осталось ' + Math.floor(left / 60) + ':' + String(left % 60).padStart(2, '0');
            if (left === 0)
                location.reload(); // the server decides the time-out
            else
                setTimeout(tick, 1000);
        };
        tick();
    }
});
