/*
 * Expands a printf-like format in one pass from left to right, taking one typed argument per
 * directive and throwing on any mismatch. FormaterChaine parses each directive, turns its argument
 * into text according to the argument's own genre, and leaves width and padding to Aligner.
 * Inserted text is never scanned again, so a % inside an argument stays as it is. Errors go
 * through Refuser, which does not return; the callers rely on that to end branches without a
 * value.
 */
#include "database/FormatChaine.h"

#include <QChar>

#include <stdexcept>

namespace {

[[noreturn]] void Refuser(const QString& format, const char* raison)
{
    throw std::invalid_argument(std::string("Bad SQL format \"") + format.toStdString() + "\": " + raison);
}

// The width is a minimum: longer text is returned whole, never cut. Left alignment wins over
// zeros, since zeros on the right would change a number.
QString Aligner(QString texte, int largeur, bool aGauche, bool zeros)
{
    if (largeur <= texte.size())
        return texte;
    if (aGauche)
        return texte.leftJustified(largeur, QLatin1Char(' '));
    if (zeros) {
        // Zeros go between the sign and the digits: "-42" at width 5 becomes "-0042", not "00-42".
        const bool signe = !texte.isEmpty() && (texte[0] == QLatin1Char('-') || texte[0] == QLatin1Char('+'));
        const QString chiffres = signe ? texte.mid(1) : texte;
        return (signe ? texte.left(1) : QString()) +
               chiffres.rightJustified(largeur - (signe ? 1 : 0), QLatin1Char('0'));
    }
    return texte.rightJustified(largeur, QLatin1Char(' '));
}

// Integers are accepted for real directives; beyond 2^53 the conversion may round them.
double EnReel(const QString& format, const ArgumentFormat& argument)
{
    switch (argument.genre()) {
    case ArgumentFormat::Genre::Reel:
        return argument.reel();
    case ArgumentFormat::Genre::Entier:
        return static_cast<double>(argument.entier());
    case ArgumentFormat::Genre::EntierNonSigne:
        return static_cast<double>(argument.nonSigne());
    case ArgumentFormat::Genre::Texte:
        break;
    }
    Refuser(format, "a text given for a number");
}

} // namespace

QString FormaterChaine(const QString& format, std::initializer_list<ArgumentFormat> arguments)
{
    QString resultat;
    resultat.reserve(format.size() + 16 * static_cast<int>(arguments.size()));
    auto suivant = arguments.begin();
    // Hands out the arguments in order; the references stay valid because the initializer list
    // lives for the whole call.
    const auto prendre = [&]() -> const ArgumentFormat& {
        if (suivant == arguments.end())
            Refuser(format, "too few arguments");
        return *suivant++;
    };

    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            resultat += c;
            continue;
        }
        // Steps onto the character after the %. "%%" writes one % and takes no argument.
        if (++i >= n)
            Refuser(format, "a lone % at the end");
        if (format[i] == QLatin1Char('%')) {
            resultat += QLatin1Char('%');
            continue;
        }
        bool aGauche = false;
        bool zeros = false;
        // A 0 is a flag only before the width starts: "%05d" gives zeros and width 5, while "%10d"
        // gives width 10 without zeros.
        for (; i < n && (format[i] == QLatin1Char('-') || format[i] == QLatin1Char('0')); ++i)
            (format[i] == QLatin1Char('-') ? aGauche : zeros) = true;
        int largeur = 0;
        for (; i < n && format[i].isDigit(); ++i)
            largeur = largeur * 10 + format[i].digitValue();
        // -1 means no precision was written; a dot without digits means 0, so "%.f" shows no
        // decimals.
        int precision = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            precision = 0;
            for (++i; i < n && format[i].isDigit(); ++i)
                precision = precision * 10 + format[i].digitValue();
        }
        // Size prefixes are skipped without effect, because each argument carries its own type.
        if (format.mid(i, 3) == QLatin1String("I64"))
            i += 3;
        while (i < n && (format[i] == QLatin1Char('l') || format[i] == QLatin1Char('h')))
            ++i;
        if (i >= n)
            Refuser(format, "an unfinished directive");

        const char directive = format[i].toLatin1();
        // The argument is taken before the directive is known to be valid, so "%q" without
        // arguments reports too few arguments, not an unknown directive.
        const ArgumentFormat& argument = prendre();
        QString texte;
        switch (directive) {
        case 's':
            switch (argument.genre()) {
            case ArgumentFormat::Genre::Texte:
                texte = argument.texte();
                break;
            case ArgumentFormat::Genre::Entier:
                texte = QString::number(argument.entier());
                break;
            case ArgumentFormat::Genre::EntierNonSigne:
                texte = QString::number(argument.nonSigne());
                break;
            case ArgumentFormat::Genre::Reel:
                texte = QString::number(argument.reel(), 'g', 15);
                break;
            }
            // The precision is a maximum length, for numbers too: "%.2s" with 1234 gives "12".
            if (precision >= 0)
                texte.truncate(precision);
            // Text is padded with spaces even when the 0 flag is given.
            zeros = false;
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            // The directive only picks the base; the sign follows the argument, so "%u" with a
            // signed -1 writes "-1". A precision has no effect on integers.
            const int base = (directive == 'x' || directive == 'X') ? 16 : 10;
            if (argument.genre() == ArgumentFormat::Genre::Entier)
                texte = QString::number(argument.entier(), base);
            else if (argument.genre() == ArgumentFormat::Genre::EntierNonSigne)
                texte = QString::number(argument.nonSigne(), base);
            else
                Refuser(format, "an integer directive given something else");
            if (directive == 'X')
                texte = texte.toUpper();
            break;
        }
        case 'f':
        case 'e':
        case 'g': {
            const double valeur = EnReel(format, argument);
            // Without a precision six is used, as in C: "%f" with 2.5 gives "2.500000".
            texte = QString::number(valeur, directive, precision >= 0 ? precision : 6);
            break;
        }
        case 'c':
            // An integer becomes one UTF-16 unit, 65 giving "A"; higher bits are lost in the cast.
            // A text must be exactly one unit long.
            if (argument.genre() == ArgumentFormat::Genre::Texte && argument.texte().size() == 1)
                texte = argument.texte();
            else if (argument.genre() == ArgumentFormat::Genre::Entier ||
                     argument.genre() == ArgumentFormat::Genre::EntierNonSigne)
                texte = QChar(static_cast<char16_t>(argument.genre() == ArgumentFormat::Genre::Entier
                                                        ? argument.entier()
                                                        : static_cast<qint64>(argument.nonSigne())));
            else
                Refuser(format, "%c given something other than one character");
            zeros = false;
            break;
        default:
            Refuser(format, "an unknown directive");
        }
        resultat += Aligner(texte, largeur, aGauche, zeros);
    }
    // Too few arguments are caught in prendre; this catches the opposite, such as "%d" given two
    // values.
    if (suivant != arguments.end())
        Refuser(format, "too many arguments");
    return resultat;
}
