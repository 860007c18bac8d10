/*
 * Turns the arguments of one run into a single bank operation, its printed result and an exit
 * code. runBank answers version and help requests itself, has parseArgs sort the rest into an Args
 * and hands that to runCommand. There the command's name picks a branch, which lets expect check
 * operands and options before it reads them, calls the function that does the work and prints what
 * comes back. Failures travel as exceptions: a UsageError ends as the usage text with code 2, an
 * Error as a message with code 1.
 */
#include "tools/bank.h"

#include "data/errors.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace bank {

// ---------------------------------------------------------------- command line

namespace {

// The operands stand here in the order in which runCommand reads them by index, so a changed order
// or a new option has to be carried through this text, parseArgs and expect together.
const char *const kUsage =
    "Usage:\n"
    "  ruvex-bank create --demo FILE [--force]\n"
    "      write a demonstration bank of generated questions and pictures\n"
    "  ruvex-bank import DATASET_DIR FILE [--category A_B] [--force [--discard-learners]]\n"
    "                   [--descriptions WORDS_FILE]\n"
    "      build the bank from a checkout of the public ticket data set; --force\n"
    "      over an existing bank brings it to the release in place, its learners\n"
    "      kept (reworded questions lose their answers), --discard-learners\n"
    "      replaces it whole instead; --descriptions stores the words for the\n"
    "      pictures (lines NAME<TAB>WORDS, as describe writes them)\n"
    "  ruvex-bank describe FILE WORDS_FILE [--force]\n"
    "      write the words for the bank's pictures to WORDS_FILE, an empty place\n"
    "      for each picture without, and list the pictures without words\n"
    "  ruvex-bank check FILE\n"
    "      test every rule on a bank's contents; opens FILE read-only\n"
    "  ruvex-bank update DATASET_DIR|BANK FILE [--category A_B] [--dry-run] [--force] [--allow-reset]\n"
    "      bring the bank of FILE, with its users, to the release of a data set\n"
    "      or of an installed bank; --category names the category of a bank that\n"
    "      records none, --dry-run only lists the changes, --force accepts an\n"
    "      older release or one that cannot be compared, --allow-reset a plan that\n"
    "      resets the answers of more than a quarter of the questions\n"
    "  ruvex-bank grant CONNINFO --learners ROLE --instructors ROLE\n"
    "      on a server, grant the learners' role what a learner's PC does and the\n"
    "      instructors' role that and deleting learners (the roles exist already)\n"
    "  ruvex-bank learner add|passwd|remove CONNINFO NAME\n"
    "  ruvex-bank instructor add|passwd|remove CONNINFO NAME\n"
    "      on a server, as the tables' owner: a person who signs in as a role of\n"
    "      her own and reaches only her own rows (an instructor: everyone's to\n"
    "      read); add and passwd read the password from standard input, one line\n"
    "      (an empty one: no password yet); add prints the role's name last\n"
    "  ruvex-bank learner code CONNINFO NAME\n"
    "      on a server: a one-time code for her first sign-in to the web\n"
    "      service, valid for 24 hours, printed once\n"
    "  ruvex-bank web-service CONNINFO\n"
    "      on a server: the web service's role ruvex_web, password as above;\n"
    "      it may act as each learner and as nobody else\n"
    "  ruvex-bank lobby add CONNINFO NAME\n"
    "      on a server: the login role the PCs sign in as before a person is\n"
    "      chosen; it reads the users' names only; password as above\n"
    "  ruvex-bank --help | --version\n"
    "FILE is never replaced unless --force is given; a failed run leaves no file.\n";

// positional[0] is the command itself, so a command's operands start at index 1.
struct Args {
    QStringList positional;
    bool force = false;
    bool demo = false;
    bool dryRun = false;
    bool allowReset = false;
    bool discardLearners = false;
    // An empty string means the option was not given; expect and the branches test for just that.
    QString learners, instructors, descriptions;
    // The default serves import. update must tell a chosen category from this default, hence the
    // separate flag below.
    QString category = QStringLiteral("A_B");
    bool categoryGiven = false;
};

// A data set's text reaches the terminal: its control characters (an escape
// sequence, a NUL) are shown as \xNN, the message's own line breaks kept.
QString shownSafely(const QString &text)
{
    // Works on UTF-16 units. Surrogates lie outside both ranges tested, so a character made of two
    // units passes through whole.
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges are the C0 controls without the line feed, then DEL and the C1 controls. An
        // escape (0x1b) comes out as the four characters \x1b, a tab as \x09; the width of 2 with
        // a zero fill keeps the leading nought.
        if ((u < 0x20 && u != u'\n') || (u >= 0x7f && u < 0xa0))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// A mistake in the command line itself, as opposed to a failed operation. It is no kind of Error,
// so runBank can answer it with the usage text and a code of its own.
struct UsageError {
    QString message;
};

// Uses parse(), which reports a failure to its caller, and not process(), which would print and
// end the program itself. That leaves the streams and the exit code to runBank.
Args parseArgs(const QStringList &args)
{
    QCommandLineParser parser;
    // Lets options follow the operands, as in "import DIR FILE --force".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption force(QStringLiteral("force"));
    const QCommandLineOption demo(QStringLiteral("demo"));
    // The third argument, a name for the value, is what makes an option take one. Options declared
    // without it are plain flags.
    const QCommandLineOption category(QStringLiteral("category"), QString(), QStringLiteral("name"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption allowReset(QStringLiteral("allow-reset"));
    const QCommandLineOption discardLearners(QStringLiteral("discard-learners"));
    const QCommandLineOption learners(QStringLiteral("learners"), QString(), QStringLiteral("role"));
    const QCommandLineOption instructors(QStringLiteral("instructors"), QString(), QStringLiteral("role"));
    const QCommandLineOption descriptions(QStringLiteral("descriptions"), QString(), QStringLiteral("file"));
    // An option missing from this list is unknown to the parser and makes parse() fail.
    parser.addOptions(
        {force, demo, category, dryRun, allowReset, discardLearners, learners, instructors, descriptions});
    // The program's name comes first for the parser.
    if (!parser.parse(QStringList{QStringLiteral("ruvex-bank")} + args))
        throw UsageError{parser.errorText()};
    Args a;
    a.positional = parser.positionalArguments();
    a.force = parser.isSet(force);
    a.demo = parser.isSet(demo);
    a.dryRun = parser.isSet(dryRun);
    a.allowReset = parser.isSet(allowReset);
    a.discardLearners = parser.isSet(discardLearners);
    // value() gives an empty string for an absent option and the last value for a repeated one.
    a.learners = parser.value(learners);
    a.instructors = parser.value(instructors);
    a.descriptions = parser.value(descriptions);
    a.categoryGiven = parser.isSet(category);
    // Without this test an absent --category would overwrite the default A_B with an empty string.
    if (a.categoryGiven)
        a.category = parser.value(category);
    return a;
}

// Returns 0, or 1 when check finds violations; other failures leave as exceptions for runBank to
// turn into a code. in may be null, which the password reader below allows for.
int runCommand(const QString &command, const Args &a, QTextStream &out, QTextStream &err, QTextStream *in)
{
    // Each flag says whether the command accepts that option. --allow-reset has no flag of its own
    // and goes with dryRun, while the options that belong to one command are compared with its
    // name. For example, "check FILE --force" has the right count but passes force as false, and
    // so is refused.
    auto expect = [&](int count, bool demo, bool force, bool category, bool dryRun = false) {
        // The extra one is the command's own name: "import DIR FILE" has three positionals for a
        // count of 2. The at() calls in the branches rely on this check, since an index out of
        // range is not allowed there.
        if (a.positional.size() != count + 1)
            throw UsageError{QStringLiteral("%1: wrong number of arguments").arg(command)};
        if ((a.demo && !demo) || (a.force && !force) || (a.categoryGiven && !category) || (a.dryRun && !dryRun) ||
            (a.allowReset && !dryRun) || (a.discardLearners && command != QLatin1String("import")) ||
            ((!a.learners.isEmpty() || !a.instructors.isEmpty()) && command != QLatin1String("grant")) ||
            (!a.descriptions.isEmpty() && command != QLatin1String("import")))
            throw UsageError{QStringLiteral("%1: option not allowed here").arg(command)};
    };
    if (command == QLatin1String("create")) {
        expect(1, true, true, false);
        if (!a.demo)
            throw UsageError{QStringLiteral("create: only --demo banks can be created; use import for the real one")};
        const QString file = a.positional.at(1);
        createDemoBank(file, a.force);
        out << QStringLiteral("Demonstration bank written to %1").arg(file) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("import")) {
        expect(2, false, true, true);
        // expect only knows which options a command accepts, not which ones need each other, so
        // the pairing is tested here.
        if (a.discardLearners && !a.force)
            throw UsageError{QStringLiteral("import: --discard-learners goes with --force")};
        const QString file = a.positional.at(2);
        const ImportSummary s =
            importBank(a.positional.at(1), file, a.category, a.force, &err, a.discardLearners, a.descriptions);
        // Each arg() fills the lowest placeholder left in the whole string, inserted text
        // included. The file's name therefore comes last: a name containing %1 would otherwise
        // swallow one of the numbers.
        out << QStringLiteral("Imported %1 questions, %2 topics; pictures: %3 kept as JPEG, %4 converted to JPEG, "
                              "%5 questions without a picture; written to %6")
                   .arg(s.questions)
                   .arg(s.topics)
                   .arg(s.picturesKept)
                   .arg(s.picturesConverted)
                   .arg(s.withoutPicture)
                   .arg(file)
            << Qt::endl;
        // This line and the similar ones below appear only when there is something to count, so a
        // data set without signs gives a shorter report.
        if (s.signs + s.markings > 0)
            out << QStringLiteral("Signs: %1, markings: %2, %3 of them without a picture")
                       .arg(s.signs)
                       .arg(s.markings)
                       .arg(s.signsWithoutPicture)
                << Qt::endl;
        if (s.signsConverted > 0)
            out << QStringLiteral("Sign pictures in GIF, PNG or JPEG embedded in SVG: %1").arg(s.signsConverted)
                << Qt::endl;
        // Here the option decides and not the count, so a words file that matched nothing still
        // shows up as 0.
        if (!a.descriptions.isEmpty())
            out << QStringLiteral("Pictures described: %1").arg(s.picturesDescribed) << Qt::endl;
        if (s.fines > 0)
            out << QStringLiteral("Fines: %1").arg(s.fines) << Qt::endl;
        if (!s.inPlace.isEmpty())
            out << QStringLiteral("Updated in place, %1 learners kept: %2").arg(s.learnersKept).arg(s.inPlace)
                << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("check")) {
        expect(1, false, false, false);
        const QString file = a.positional.at(1);
        // Broken rules come back as a list and are all printed. Only a failure to do the check at
        // all would arrive as an exception.
        const CheckResult r = checkBank(file);
        for (const QString &line : r.violations)
            out << line << Qt::endl;
        // Code 1 lets a script see a bad bank without reading the output; it is the same code that
        // an Error gives.
        if (!r.ok()) {
            out << QStringLiteral("FAILED: %1 violation(s) in %2").arg(r.violations.size()).arg(file) << Qt::endl;
            return 1;
        }
        // 40 and 20 are fixed words of the message, not values from r, so a different shape of
        // bank needs a change here too.
        out << QStringLiteral("OK: %1: %2 questions in 40 tickets of 20, %3 topics, %4 pictures")
                   .arg(file)
                   .arg(r.questions)
                   .arg(r.topics)
                   .arg(r.pictures)
            << Qt::endl;
        if (r.category.isEmpty())
            out << QStringLiteral("Bank: category and release not recorded (built before they were)") << Qt::endl;
        else
            out << QStringLiteral(
                       "Bank: category %1, release %2, imported %3; %4 of %5 questions carry the data set's id")
                       .arg(r.category, r.release, r.imported)
                       .arg(r.sourceIds)
                       .arg(r.questions)
                << Qt::endl;
        if (r.signs + r.markings > 0)
            out << QStringLiteral("Signs: %1, markings: %2").arg(r.signs).arg(r.markings) << Qt::endl;
        // Missing words are reported but are no violation: the command still returns 0.
        out << QStringLiteral("Pictures with words: %1; without: %2").arg(r.described).arg(r.withoutWords.size())
            << Qt::endl;
        for (const QString &line : r.withoutWords)
            out << QStringLiteral("without words: ") << line << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("describe")) {
        expect(2, false, true, false);
        const QString words = a.positional.at(2);
        // The bank is the first operand and the words file the second; the names returned are the
        // pictures still without words.
        const QStringList without = describePictures(a.positional.at(1), words, a.force);
        for (const QString &line : without)
            out << QStringLiteral("without words: ") << line << Qt::endl;
        out << QStringLiteral("Written to %1; %2 picture(s) without words").arg(words).arg(without.size()) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("grant")) {
        expect(1, false, false, false);
        // Both roles are required, and expect would let a missing one pass because it only rejects
        // options that are out of place.
        if (a.learners.isEmpty() || a.instructors.isEmpty())
            throw UsageError{QStringLiteral("grant: both --learners ROLE and --instructors ROLE are needed")};
        for (const QString &line : grantRoles(a.positional.at(1), a.learners, a.instructors))
            out << QStringLiteral("Granted on ") << line << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("update")) {
        // The only call with dryRun true, which is also what admits --allow-reset.
        expect(2, false, true, true, true);
        const QString file = a.positional.at(2);
        // An empty category tells updateBank that none was named. Passing a.category alone would
        // make the default A_B look like the user's choice.
        const UpdateResult u = updateBank(a.positional.at(1), file, a.categoryGiven ? a.category : QString(), a.dryRun,
                                          a.force, &err, a.allowReset);
        // The changes are listed in a dry run and in a real one alike; only the closing line tells
        // them apart.
        for (const QString &line : u.changes)
            out << line << Qt::endl;
        out << u.summary << Qt::endl;
        out << (a.dryRun ? QStringLiteral("Dry run: %1 not changed").arg(file)
                         : QStringLiteral("Updated %1 to release %2").arg(file, u.release))
            << Qt::endl;
        return 0;
    }
    // A password from standard input, one line.
    auto password = [&] {
        // Every call consumes a line of the input, so a command must call this once and keep the
        // result. With no stream, or at the end of the input, the line is empty, which means no
        // password. A carriage return left at the end is cut off so that it does not become part
        // of the password.
        const QString line = in ? in->readLine() : QString();
        return line.endsWith(u'\r') ? line.chopped(1) : line;
    };
    if (command == QLatin1String("web-service")) {
        expect(1, false, false, false);
        makeWebRole(a.positional.at(1), password());
        out << QStringLiteral("web service role ruvex_web ready") << Qt::endl;
        return 0;
    }
    // For these three the action comes before the connection: "learner add CONNINFO NAME" is four
    // positionals, which is a count of 3.
    if (command == QLatin1String("learner") || command == QLatin1String("instructor") ||
        command == QLatin1String("lobby")) {
        expect(3, false, false, false);
        const QString action = a.positional.at(1), conninfo = a.positional.at(2), name = a.positional.at(3);
        // The last case needs no test, because the condition above admits only these three names.
        const signin::Kind kind = command == QLatin1String("learner")      ? signin::Kind::Learner
                                  : command == QLatin1String("instructor") ? signin::Kind::Instructor
                                                                           : signin::Kind::Lobby;
        if (action == QLatin1String("add")) {
            // Kept in a variable because the message below asks whether it was empty; a second
            // password() would read the next line.
            const QString pw = password();
            const QString role = addPerson(conninfo, name, kind, pw);
            // The arg() with several strings fills all places in one pass, so a person's name
            // containing %3 stays as it is. The role stays at the end of the line, as the usage
            // text promises.
            out << QStringLiteral("%1 %2 added%3; role %4")
                       .arg(command, name, pw.isEmpty() ? QStringLiteral(" without a password") : QString(), role)
                << Qt::endl;
            return 0;
        }
        // An empty line is a valid answer here as well and is reported as a removed password.
        if (kind != signin::Kind::Lobby && action == QLatin1String("passwd")) {
            const QString pw = password();
            setPassword(conninfo, name, kind, pw);
            out << QStringLiteral("password of %1 %2")
                       .arg(name, pw.isEmpty() ? QStringLiteral("removed") : QStringLiteral("changed"))
                << Qt::endl;
            return 0;
        }
        if (kind == signin::Kind::Learner && action == QLatin1String("code")) {
            // The code stands alone on its line, without a label, so it can be copied or piped as
            // it is.
            out << signInCode(conninfo, name) << Qt::endl;
            return 0;
        }
        if (kind != signin::Kind::Lobby && action == QLatin1String("remove")) {
            removePerson(conninfo, name, kind);
            out << QStringLiteral("%1 %2 removed, with the statistics and the role").arg(command, name) << Qt::endl;
            return 0;
        }
        // Also reached by a known action that does not suit the kind, such as "lobby remove" or
        // "instructor code".
        throw UsageError{QStringLiteral("%1: unknown action %2").arg(command, action)};
    }
    throw UsageError{QStringLiteral("unknown command %1").arg(command)};
}

} // namespace

// Catches UsageError and Error only; an exception of another type goes on to the caller.
int runBank(const QStringList &args, QTextStream &out, QTextStream &err, QTextStream *in)
{
    // Looked up in the raw arguments because parseArgs does not declare these options and would
    // reject them. They work at any place, so "check FILE --help" prints the help and checks
    // nothing, and --version wins over --help.
    if (args.contains(QLatin1String("--version"))) {
        out << QStringLiteral("ruvex-bank %1").arg(QStringLiteral(RUVEX_VERSION)) << Qt::endl;
        return 0;
    }
    // Help that was asked for goes to out with code 0. An empty command line gets the same text on
    // err with code 2, as a usage mistake.
    if (args.isEmpty() || args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        (args.isEmpty() ? err : out) << kUsage;
        (args.isEmpty() ? err : out).flush();
        return args.isEmpty() ? 2 : 0;
    }
    try {
        const Args a = parseArgs(args);
        if (a.positional.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        const int rc = runCommand(a.positional.first(), a, out, err, in);
        out.flush();
        return rc;
    } catch (const UsageError &e) {
        err << QStringLiteral("ruvex-bank: %1\n").arg(e.message) << kUsage;
        err.flush();
        return 2;
    } catch (const Error &e) {
        // Flushed first so that lines already printed by the command come before the error message
        // when both streams go to one terminal.
        out.flush();
        err << QStringLiteral("ruvex-bank: error: %1").arg(shownSafely(e.message())) << Qt::endl;
        return 1;
    }
}

} // namespace bank
