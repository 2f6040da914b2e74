// The promise every input validator keeps: the text and the cursor stay as they were, and the state is
// Acceptable or Invalid, never Intermediate. Returns the state for the target's own rule checks.
#pragma once

#include "fuzz_check.h"

#include <QValidator>

namespace fuzz {

inline QValidator::State validate_unchanged(const QValidator& validator, const QString& input, int pos)
{
    QString text = input;
    int cursor = pos;
    const QValidator::State state = validator.validate(text, cursor);
    check(text == input, "the text is not changed", input, text);
    check(cursor == pos, "the cursor is not moved", input);
    check(state == QValidator::Acceptable || state == QValidator::Invalid, "never Intermediate", input);
    check(!input.isEmpty() || state == QValidator::Acceptable, "empty text is Acceptable", input);
    return state;
}

inline int cursor_of(const QString& text)
{
    return text.size() / 2;
}

} // namespace fuzz
