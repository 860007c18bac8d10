#pragma once

// The rules of one exercise, without a window: the question window calls
// these, and tests reach them directly.

#include <QChar>
#include <QString>

namespace exercise {
constexpr int maxCount = 20; // an exercise
constexpr int maxSlots = 30; // an exam with its extra questions
} // namespace exercise

// The questions of one exercise, positions 1..Count (index 0 is unused).
// The creator fills Count and QuestionIds; the window fills the rest.
struct TExercise {
    int Count = 0;
    int QuestionIds[exercise::maxSlots + 1] = {};
    int Choices[exercise::maxSlots + 1] = {};    // chosen variant 1..5; 0 = not answered
    int ErrorFlags[exercise::maxSlots + 1] = {}; // 1 where the chosen variant was wrong
};

namespace exercise {

// Puts the question at position off till the end: the ones after it move one
// place to the front. Only the IDs move; every answer from the frontier on is
// still 0. Nothing happens at the last position; returns whether anything moved.
bool skip(TExercise &e, int position);

// Records the variant chosen at position; true when it is the right one.
bool answer(TExercise &e, int position, int choice, int rightVariant);

// The number of positions 1..Count answered wrong.
int errorCount(const TExercise &e);

bool canGoBack(int position);
// Right moves on only from an answered question that is not the last.
bool canGoForward(const TExercise &e, int position);

// The window closes without asking once every question is answered; an
// unfinished attempt is never dropped unasked.
bool closesWithoutAsking(const TExercise &e);

// "Упражнение закончено." unless all 20 were put and at most 2 went wrong.
QString verdict(int count, int errors);
// The verdict with the lines that follow it in the box: the number of
// errors, heard as well as seen, and the review hint.
QString finishText(int count, int errors);
QString withReviewHint(const QString &verdict, int errors);

// Typed characters the window acts on.
enum class KeyCommand { None, Close, Skip, Variant };
struct TypedKey {
    KeyCommand command = KeyCommand::None;
    int variant = 0; // 1..5 for Variant
};
TypedKey typedKey(QChar c);

// The glyph and caption of the confirmation for a typed Space or digit.
QString confirmGlyph(const TypedKey &key);
QString confirmTitle(const TypedKey &key);

constexpr char32_t skipGlyph = 0x2B8A;       // white arrow right in a black circle
constexpr char32_t firstDigitGlyph = 0x2776; // white digit 1 in a black circle

} // namespace exercise
