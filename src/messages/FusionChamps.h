#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class EnregistrementFusion;

// The merge language: "[" field "]" replaced by the recipient's value.

// Reserved tags, replaced by the system itself and compared with case.
inline constexpr QStringView BaliseEnLigne = u"[Email_Online_Tag]";
inline constexpr QStringView BaliseDesabonnement = u"[Remove_Tag]";
inline constexpr QStringView BaliseDesabonnementDossier = u"[Remove_Folder_Tag]";

// Replaces the HTML named entities of the fixed table (the four markup ones, then the Latin-1 ones),
// with case, giving what replacing one entity after the other gives, in one scan.
QString DecoderEntitesHtml(const QString& texte);

// Percent decoding of a tag name: "%" and up to two hex digits give one character (nothing for 0 or an
// invalid number); the bytes are read as UTF-8 when they form it, else as Windows-1252.
QString DecoderPourcentNomBalise(QStringView texte);

// The name between the brackets of a tag with CR and LF removed, percent- and entity-decoded and
// blanks removed; its case is kept (names are compared without regard to case).
QString NormaliserNomBalise(QStringView nomBrut);

// Every field tag of the text replaced by the record's value, as is. A tag that names no field and a
// "[" without "]" stay. A value is scanned once more from its second character, so that its own
// field tags take their values, but what that inserts is not scanned again and a value never
// expands its own tag: merging always ends.
void FusionnerChampsWide(const EnregistrementFusion& enregistrement, QString& texte);
// The same on 8-bit text (both are QString here).
void FusionnerChamps(const EnregistrementFusion& enregistrement, QString& texte);
// The same, also giving every value that was inserted.
void FusionnerChampsWide(const EnregistrementFusion& enregistrement, QString& texte,
                         QStringList& valeursInserees);

// An attachment path merged with the record. A recipient's data must not choose which local file gets
// attached: refuse is set when an inserted value holds "/", "\" or "..", when values make a ".."
// part of the path (next to each other or to a fixed dot), or when the merged path leaves the folder that
// the text before the first tag names.
QString FusionnerCheminPieceJointe(const EnregistrementFusion& enregistrement, const QString& chemin,
                                   bool& refuse);
