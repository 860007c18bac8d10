// The speaker on Qt's speech engine, against speech services of the test's
// own: a real one with a silent sound output, one with no voice, one that
// takes the connection and never answers, none at all. No service of the
// machine's is started or used.

#include "practice/speech.h"
#include "support/runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>
#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>

namespace {

const QString noAnswer = QStringLiteral("речевая служба не отвечает");

const QString moduleFolder = QStringLiteral("/usr/lib/speech-dispatcher-modules");

// A speech-dispatcher of the test's own on a socket in dir, with only the
// given voice module, playing into libao's null output.
class SpeechService {
public:
    SpeechService(const QString &dir, const QString &module) : m_dir(dir)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
        const QString modules = dir + QStringLiteral("/modules");
        if (program.isEmpty() || !QDir().mkpath(modules) ||
            !QFile::link(moduleFolder + u'/' + module, modules + u'/' + module))
            return;
        QDir(dir).mkpath(QStringLiteral("home"));
        // Its own settings: the system's, with sound through libao's null driver.
        QDir(dir).mkpath(QStringLiteral("conf"));
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("/etc/speech-dispatcher/."),
                                                 dir + QStringLiteral("/conf")});
        QFile conf(dir + QStringLiteral("/conf/speechd.conf"));
        if (!conf.open(QIODevice::Append))
            return;
        conf.write("\nAudioOutputMethod \"libao\"\n");
        conf.close();
        QFile libao(dir + QStringLiteral("/home/.libao"));
        if (!libao.open(QIODevice::WriteOnly))
            return;
        libao.write("default_driver=null\n");
        libao.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
        if (russianOnly(dir + QStringLiteral("/espeak")))
            env.insert(QStringLiteral("ESPEAK_DATA_PATH"), dir + QStringLiteral("/espeak"));
        m_process.setProcessEnvironment(env);
        QStringList args{QStringLiteral("--run-single"),
                         QStringLiteral("--timeout"),
                         QStringLiteral("0"),
                         QStringLiteral("--communication-method"),
                         QStringLiteral("unix_socket"),
                         QStringLiteral("--socket-path"),
                         socket(),
                         QStringLiteral("--config-dir"),
                         dir + QStringLiteral("/conf"),
                         QStringLiteral("--log-dir"),
                         dir,
                         QStringLiteral("--pid-file"),
                         dir + QStringLiteral("/pid"),
                         QStringLiteral("--module-dir"),
                         modules};
        m_process.start(program, args);
        m_process.waitForStarted();
    }
    ~SpeechService()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // it ends its modules too
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    QString socket() const { return m_dir + QStringLiteral("/sock"); }
    // espeak-ng's data with the Russian voice alone, in dir: the engine reads
    // the list of voices at its start, and the whole list is long.
    static bool russianOnly(const QString &dir)
    {
        QStringList places{QStringLiteral("/usr/share/espeak-ng-data")};
        for (const QString &arch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            places << QStringLiteral("/usr/lib/%1/espeak-ng-data").arg(arch);
        const auto data = std::find_if(places.begin(), places.end(),
                                       [](const QString &p) { return QFile::exists(p + QStringLiteral("/ru_dict")); });
        const QString to = dir + QStringLiteral("/espeak-ng-data");
        if (data == places.end() || !QDir().mkpath(to + QStringLiteral("/lang/zle")))
            return false;
        for (const char *file : {"phondata", "phonindex", "phontab", "intonations", "ru_dict", "lang/zle/ru"})
            if (!QFile::link(*data + u'/' + QLatin1String(file), to + u'/' + QLatin1String(file)))
                return false;
        return true;
    }
    // Whether it listens, after a while to start.
    bool listening()
    {
        for (int i = 0; i < 200 && m_process.state() == QProcess::Running && !QFile::exists(socket()); ++i)
            QTest::qWait(50);
        return m_process.state() == QProcess::Running && QFile::exists(socket());
    }

private:
    QString m_dir;
    QProcess m_process;
};

// A socket that takes connections and never reads or answers; never closed.
bool listenForever(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0;
}

// An engine of Qt's to speak through is installed.
bool engineHere()
{
    return !QTextToSpeech::availableEngines().isEmpty();
}

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_address, m_pulse, m_runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_address = qgetenv("SPEECHD_ADDRESS");
        m_pulse = qgetenv("PULSE_SERVER");
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
    }

    void cleanup()
    {
        if (QTest::currentTestFunction() != QByteArrayLiteral("readsOnARealService"))
            Speaker::setInstance({});
        qputenv("SPEECHD_ADDRESS", m_address);
        qputenv("PULSE_SERVER", m_pulse);
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    // One reason, the real one, and within the time limit whatever the service does.
    void tellsWhyNothingIsRead_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no sound device") << "none" << false << "нет звукового устройства";
        QTest::newRow("no service at the address") << "none" << true << noAnswer;
        QTest::newRow("a service that never answers") << "stuck" << true << noAnswer;
        QTest::newRow("no voice module")
            << "dummy" << true << "нет голосового модуля с русским голосом (пакет speech-dispatcher-espeak-ng)";
    }
    void tellsWhyNothingIsRead()
    {
        QFETCH(QString, service);
        QFETCH(bool, sound);
        QFETCH(QString, reason);
        if (!engineHere())
            QSKIP("no speech engine here (qt6-speech-speechd-plugin)");
        const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(dir));
        const QString socket = dir + QStringLiteral("/sock");
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
        // A sound server named is a sound device; without one, none is found in an empty folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        if (sound) {
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir + QStringLiteral("/pulse")));
        } else {
            qunsetenv("PULSE_SERVER");
            if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty() ||
                QFile::exists(QStringLiteral("/run/pulse/native")))
                QSKIP("this machine has a sound device");
        }
        std::unique_ptr<SpeechService> real;
        if (service == QLatin1String("stuck")) {
            // Takes the connection and never answers. Kept to the end of the
            // process, as such a service would be: the engine being built
            // waits on it until then.
            QVERIFY(listenForever(socket));
        } else if (service == QLatin1String("dummy")) {
            if (!QFile::exists(moduleFolder + QStringLiteral("/sd_dummy")))
                QSKIP("no speech-dispatcher here");
            real = std::make_unique<SpeechService>(dir, QStringLiteral("sd_dummy"));
            QVERIFY2(real->listening(), "the speech service did not start");
        }
        Speaker::setInstance({});
        Speaker &speaker = Speaker::instance();
        QCOMPARE(speaker.missing(), reason);
        QCOMPARE(speaker.missing(), reason); // at once now: no second wait
        speaker.say(QStringLiteral("Проверка"));
        QVERIFY(!speaker.speaking());
        speaker.stop();
    }

    // The Russian text on a real service, read to its end, and stopped. The
    // speaker is left for the exit: it goes before the application object.
    void readsOnARealService()
    {
        if (!engineHere())
            QSKIP("no speech engine here (qt6-speech-speechd-plugin)");
        if (!QFile::exists(moduleFolder + QStringLiteral("/sd_espeak-ng")))
            QSKIP("no voice module here (speech-dispatcher-espeak-ng)");
        const QString dir = m_dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(dir));
        SpeechService service(dir, QStringLiteral("sd_espeak-ng"));
        QVERIFY2(service.listening(), "the speech service did not start");
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(service.socket()));
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir + QStringLiteral("/pulse")));
        Speaker::setInstance({});
        Speaker &speaker = Speaker::instance();
        // A slow start is waited for 5 s; after that each reading looks again.
        QTRY_COMPARE_WITH_TIMEOUT(speaker.missing(), QString(), 30000);
        // The null output plays at once: the reading ends without a pause.
        speaker.say(QStringLiteral("Кто уступает дорогу? Водитель, пешеход или никто из них."));
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.speaking(), 10000);
        speaker.say(QStringLiteral("Проверка"));
        speaker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.speaking(), 10000);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSpeech test;
    return runTests(&test, argc, argv);
}

#include "tst_speech.moc"
