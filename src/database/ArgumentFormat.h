#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>

// One argument of the printf-style "...Format" operations of SGBD. Typed, so that a text can never
// be read as a number or the other way round; see FormaterChaine for the directives.
class ArgumentFormat
{
public:
    enum class Genre
    {
        Texte,
        Entier,
        EntierNonSigne,
        Reel
    };

    ArgumentFormat(const QString& texte) : m_genre(Genre::Texte), m_texte(texte) {}
    ArgumentFormat(const char* texteUtf8) : m_genre(Genre::Texte), m_texte(QString::fromUtf8(texteUtf8)) {}
    ArgumentFormat(const QByteArray& texteUtf8) : m_genre(Genre::Texte), m_texte(QString::fromUtf8(texteUtf8))
    {
    }
    template <std::signed_integral T>
    ArgumentFormat(T valeur) : m_genre(Genre::Entier), m_entier(static_cast<qint64>(valeur))
    {
    }
    template <std::unsigned_integral T>
    ArgumentFormat(T valeur) : m_genre(Genre::EntierNonSigne), m_nonSigne(static_cast<quint64>(valeur))
    {
    }
    template <std::floating_point T>
    ArgumentFormat(T valeur) : m_genre(Genre::Reel), m_reel(static_cast<double>(valeur))
    {
    }
    ArgumentFormat(bool) = delete; // ambiguous in SQL: use SGBD::FormaterBooleenSQL

    Genre genre() const { return m_genre; }
    const QString& texte() const { return m_texte; }
    qint64 entier() const { return m_entier; }
    quint64 nonSigne() const { return m_nonSigne; }
    double reel() const { return m_reel; }

private:
    Genre m_genre;
    QString m_texte;
    qint64 m_entier = 0;
    quint64 m_nonSigne = 0;
    double m_reel = 0;
};
