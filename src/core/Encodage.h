#pragma once

#include <QString>

// One charset of the catalogue: the code written in an HTML meta tag, the name shown to the user
// and the code page used for conversions.
class Encodage
{
public:
    Encodage(const QString& code, const QString& libelle, int pageCode);
    // Completed from the catalogue; a code the catalogue lacks becomes "utf-8". The code keeps the
    // case it was given in.
    explicit Encodage(const QString& code);

    const QString& DonnerCode() const { return Code; }
    const QString& DonnerLibelle() const { return Libelle; }
    int DonnerPageCode() const { return PageCode; }

private:
    QString Code;
    QString Libelle;
    int PageCode = 0;
};

// The charset an HTML text declares in the "charset" attribute of its first meta tag that has
// one; UTF-8 when none is declared or the declared one is not in the catalogue.
Encodage DetecterEncodage(const QString& html);
