// The view that follows the desktop's font size, on a desktop of 16 points:
// every window drawn twice as large, its text as high as the desktop's, the
// boxes in the desktop's own size, the charts with all their labels; the
// setting itself, turned on and off from the user list.

#include "app/application.h"
#include "app/startup.h"
#include "data/dmmain.h"
#include "kit/look.h"
#include "support/charts.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "users/login.h"
#include "users/statistika.h"

#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the desktop gives its programs: 16 points.
QFont desktopFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 16);
}

// The height of the ink of an image: its rows holding a pixel far from the
// background (its corner's: a selected row's text is light on dark).
int inkHeight(const QImage &image)
{
    const int background = qGray(image.pixel(0, 0));
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - background) > 100) {
                ++rows;
                break;
            }
    return rows;
}

// A text in a font drawn at one device pixel per pixel: what the layouts drew.
int inkHeightUnscaled(const QString &text, const QFont &font)
{
    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    return inkHeight(image);
}

double g_scale = 0;

} // namespace

// A month of answers, a day each, so that every chart has its labels to draw.
static void logAMonth(TestDatabase &db, int user)
{
    const QDate today = QDate::currentDate();
    for (int d = 29; d >= 0; --d)
        for (int q = 1; q <= 40 + d; ++q)
            db.exec(QStringLiteral("INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) "
                                   "VALUES (?, ?, ?, ?, 'tema')"),
                    {user, q, q % 5 == 0 ? 1 : 0, QDateTime(today.addDays(-d), QTime(10, 0)).toString(Qt::ISODate)});
}

class TestDesktopFont : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;

private slots:
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void theScaleOfADesktopsText_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        const QSize large(2560, 1440);
        QTest::newRow("9 pt, a common desktop") << 12 << large << 1.0;
        QTest::newRow("11 pt") << 15 << large << 1.25;
        QTest::newRow("16 pt") << 21 << large << 2.0;
        QTest::newRow("smaller than the layouts") << 8 << large << 1.0;
        QTest::newRow("16 pt, 1920 x 1080") << 21 << QSize(1920, 1040) << 1.5;
        QTest::newRow("16 pt, 1280 x 1024") << 21 << QSize(1280, 1000) << 1.25;
        QTest::newRow("16 pt, 1024 x 768") << 21 << QSize(1024, 740) << 1.0;
        QTest::newRow("far larger, on a wall") << 90 << QSize(7680, 4320) << 6.25;
    }
    void theScaleOfADesktopsText()
    {
        QFETCH(int, pixels);
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QCOMPARE(desktopFontScale(pixels, screen), scale);
    }

    // The start looked at the desktop: twice the layouts' 11 pixels.
    void theUserListIsDrawnAtTheDesktopsSize()
    {
        QCOMPARE(g_scale, 2.0);
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        m_db->addUser(QStringLiteral("Анна Петрова"));
        m_dm = m_db->openDataModule();
        TdlgLogin login(m_dm.get());
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QTableView *grid = login.gridUsers;
        const QRect cell = grid->visualRect(grid->currentIndex());
        const QImage whole = login.grab().toImage();
        QCOMPARE(whole.devicePixelRatio(), 2.0);
        // Inside the cell's lines.
        const QRect at =
            QRect(grid->viewport()->mapTo(&login, cell.topLeft()) * 2, cell.size() * 2).adjusted(4, 4, -4, -4);
        const QImage shown = whole.copy(at);
        const int layout = inkHeightUnscaled(QStringLiteral("Анна Петрова"), grid->font());
        const int drawn = inkHeight(shown);
        QVERIFY2(drawn >= 2 * layout - 2 && drawn <= 2 * layout + 2,
                 qPrintable(QStringLiteral("the name drawn %1 pixels high, the layout's %2").arg(drawn).arg(layout)));

        // A box of no layout of ours: the desktop's 16 points, not twice as many.
        QLabel box(QStringLiteral("Анна Петрова"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const int boxDrawn = inkHeight(box.grab().toImage());
        const int desktop = inkHeightUnscaled(QStringLiteral("Анна Петрова"), desktopFont());
        QVERIFY2(
            qAbs(boxDrawn - desktop) <= 2,
            qPrintable(QStringLiteral("the box's text %1 pixels high, the desktop's %2").arg(boxDrawn).arg(desktop)));
    }

    void theChartsKeepTheirLabels()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Анна Петрова"));
        logAMonth(*m_db, user);
        m_dm = m_db->openDataModule();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QChartView *v : {w.chartAnswers, w.chartShare}) {
            const LabelsDrawn drawn = labelsDrawn(v);
            QCOMPARE(drawn.days, 30);
            QCOMPARE(drawn.dates, drawn.days);
            QVERIFY(drawn.ticks >= 3);
            QCOMPARE(drawn.counts, drawn.ticks);
        }
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("RUVEX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("RUVEX_SCREENSHOT_DIR not set");
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        const int user = m_db->addUser(QStringLiteral("Анна Петрова"));
        m_db->addUser(QStringLiteral("Борис"));
        logAMonth(*m_db, user);
        m_dm = m_db->openDataModule();
        const auto root = [&](const QString &name) {
            QTest::qWait(400);
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), dir + u'/' + name});
        };
        {
            TdlgLogin login(m_dm.get());
            login.show();
            root(QStringLiteral("desktopfont-login.png"));
        }
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        root(QStringLiteral("desktopfont-statistika.png"));
    }

    // From the user list's menu, for the next start, said so.
    void theSettingFromTheUserList()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{40, 4, 0});
        m_db->addUser(QStringLiteral("Анна Петрова"));
        m_dm = m_db->openDataModule();
        TdlgLogin login(m_dm.get());
        QAction *follow = login.aShriftStola;
        QVERIFY(follow->isChecked());
        ModalScript script;
        script.box(QStringLiteral("Окна программы вернутся к своему размеру шрифта при следующем запуске."));
        follow->trigger();
        QVERIFY2(script.done(), qPrintable(script.report()));
        QVERIFY(!followsDesktopFont());
        QVERIFY(!TdlgLogin(m_dm.get()).aShriftStola->isChecked());
        ModalScript again;
        again.box(QStringLiteral("Окна программы примут размер шрифта рабочего стола при следующем запуске."));
        follow->trigger();
        QVERIFY2(again.done(), qPrintable(again.report()));
        QVERIFY(followsDesktopFont());
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qunsetenv("QT_SCALE_FACTOR");
    // A screen the windows fit on at twice their size.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile screens(config.filePath(QStringLiteral("screens.json")));
        if (!screens.open(QIODevice::WriteOnly) ||
            screens.write(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 2560, "height": 1440, )"
                          R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            return 1;
        screens.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    setFollowsDesktopFont(true);
    // The start, on a desktop whose font is 16 points.
    QGuiApplication::setFont(desktopFont());
    g_scale = scaleForDesktopFont(argc, argv);
    TApplication app(argc, argv);
    QGuiApplication::setFont(desktopFont());
    keepDesktopFontSize(g_scale);
    TestDesktopFont test;
    return runTests(&test, argc, argv);
}

#include "tst_desktopfont.moc"
