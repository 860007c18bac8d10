/*
 * Holds the rules of one exercise as functions over a TExercise or plain values. skip and answer
 * change its arrays, while the other functions only read state or build texts. A typed character
 * passes through typedKey first, and the resulting TypedKey picks the glyph and title of the
 * confirmation.
 */
#include "practice/exercise.h"

#include <algorithm>

namespace exercise {

namespace {
// A Count above maxSlots makes every position fail, so an index that passes stays within the
// 31-entry arrays.
bool inRange(const TExercise &e, int position)
{
    return position >= 1 && position <= e.Count && e.Count <= maxSlots;
}
} // namespace

bool skip(TExercise &e, int position)
{
    // Only the unanswered question at the frontier may be put off.
    if (!inRange(e, position) || position == e.Count || e.Choices[position] != 0)
        return false;
    // Rotates position..Count left by one: IDs 7, 8, 9 become 8, 9, 7. The end pointer is at Count
    // + 1 because positions start at 1.
    std::rotate(e.QuestionIds + position, e.QuestionIds + position + 1, e.QuestionIds + e.Count + 1);
    return true;
}

bool answer(TExercise &e, int position, int choice, int rightVariant)
{
    const bool right = choice == rightVariant;
    // Outside the range nothing is stored, but the comparison is still returned.
    if (inRange(e, position)) {
        e.Choices[position] = choice;
        if (!right)
            e.ErrorFlags[position] = 1;
    }
    return right;
}

int errorCount(const TExercise &e)
{
    int errors = 0;
    for (int i = 1; i <= std::min(e.Count, maxSlots); ++i)
        errors += e.ErrorFlags[i];
    return errors;
}

bool canGoBack(int position)
{
    return position > 1;
}

bool canGoForward(const TExercise &e, int position)
{
    return inRange(e, position) && position < e.Count && e.Choices[position] > 0;
}

bool closesWithoutAsking(const TExercise &e)
{
    for (int i = 1; i <= e.Count; ++i)
        if (e.Choices[i] == 0)
            return false;
    // With no questions the loop finds nothing unanswered, so an empty exercise needs this test to
    // give false.
    return e.Count > 0;
}

QString verdict(int count, int errors)
{
    // 20 questions with 2 errors pass; 19 without any error do not.
    if (count < maxCount || errors > 2)
        return QStringLiteral("Упражнение закончено.");
    if (errors == 0)
        return QStringLiteral("ЭКЗАМЕН СДАН (на отлично!)");
    return QStringLiteral("ЭКЗАМЕН СДАН");
}

QString withReviewHint(const QString &verdict, int errors)
{
    return verdict + QStringLiteral("\nОшибок: %1.\n").arg(errors) +
           QStringLiteral("Теперь можно проверить работу и закрыть окно.");
}

QString finishText(int count, int errors)
{
    return withReviewHint(verdict(count, errors), errors);
}

TypedKey typedKey(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 27)
        return {KeyCommand::Close, 0};
    if (u == u' ')
        return {KeyCommand::Skip, 0};
    if (u >= u'1' && u <= u'5')
        return {KeyCommand::Variant, u - u'0'};
    return {};
}

QString confirmGlyph(const TypedKey &key)
{
    switch (key.command) {
    case KeyCommand::Skip:
        return QString::fromUcs4(&skipGlyph, 1);
    case KeyCommand::Variant: {
        // Variant 3 gives 0x2776 + 2 = 0x2778. This needs a variant of 1..5, as typedKey sets it.
        const char32_t glyph = firstDigitGlyph + char32_t(key.variant - 1);
        return QString::fromUcs4(&glyph, 1);
    }
    default:
        return {};
    }
}

QString confirmTitle(const TypedKey &key)
{
    switch (key.command) {
    case KeyCommand::Skip:
        return QStringLiteral(" Пропустить вопрос");
    case KeyCommand::Variant:
        return QStringLiteral(" Вариант ответа");
    default:
        return {};
    }
}

} // namespace exercise
