// Every Unicode character that the program's text can hold, as text to convert.
#pragma once

#include "text/TextCodec.h"

#include <QString>

/// Every Unicode scalar value but CR and LF and the few that GB18030 has no code for, perLine to a line.
inline QString EveryCharacter(int perLine) {
    QString text;
    int onLine = 0;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == '\r' || cp == '\n' || !TextCodec::HasGb18030Code(cp))
            continue;
        const char32_t one[] = {cp};
        text.append(QString::fromUcs4(one, 1));
        if (++onLine == perLine) {
            text.append(u'\n');
            onLine = 0;
        }
    }
    return text;
}
