/*
 * Wraps SQLite's default VFS so that temporary files get a method table of their own, while every
 * other file is opened by the default VFS directly. Growth, truncation and closing of temporary
 * files move one process-wide byte count, and growth past the bound is refused with SQLITE_FULL
 * before the real file is touched. The header and the real file object share one block allocated
 * by SQLite, so the size given in Installer, the pointer step in Reel and the opening in Ouvrir
 * must agree.
 */
#include "campaigns/StockageTemporaireBorne.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr const char* NomVfs = "email-temporaire-borne";

// Set by the first call of Installer and kept from then on; the VFS functions below forward to it
// and count on it being set.
sqlite3_vfs* base = nullptr;
std::atomic<qint64> octetsMax{0};
std::atomic<qint64> octetsPris{0}; // the sizes of the temporary files open, together
// Raised by a refusal and not lowered afterwards, even when files shrink or a new bound is given.
std::atomic<bool> depasse{false};

// A temporary file: the real one of the base VFS follows this header in the same block.
struct Fichier
{
    // Must stay the first member: SQLite knows only the sqlite3_file it allocated, and De casts
    // that pointer back to the whole header.
    sqlite3_file entete;
    qint64 taille; // the furthest it was written or extended to
    // `this + 1` is the first byte after the header, where szOsFile reserves room for the base
    // VFS's own object.
    sqlite3_file* Reel() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

Fichier* De(sqlite3_file* f)
{
    return reinterpret_cast<Fichier*>(f);
}

// Takes the file to `fin` bytes, when the bound leaves room.
bool Etendre(Fichier* f, qint64 fin)
{
    if (fin <= f->taille)
        return true;
    const qint64 ajout = fin - f->taille;
    // Added first and tested after, so that two files growing at once cannot both take the last
    // free bytes. With a bound of 100 and 90 taken, growing by 20 makes 110, is refused and given
    // back; growing by 10 makes exactly 100 and passes.
    if (octetsPris.fetch_add(ajout) + ajout > octetsMax.load()) {
        octetsPris.fetch_sub(ajout);
        depasse = true;
        return false;
    }
    f->taille = fin;
    return true;
}

void Reduire(Fichier* f, qint64 fin)
{
    if (fin >= f->taille)
        return;
    octetsPris.fetch_sub(f->taille - fin);
    f->taille = fin;
}

int Fermer(sqlite3_file* f)
{
    Reduire(De(f), 0);
    return De(f)->Reel()->pMethods->xClose(De(f)->Reel());
}

int Lire(sqlite3_file* f, void* octets, int n, sqlite3_int64 position)
{
    return De(f)->Reel()->pMethods->xRead(De(f)->Reel(), octets, n, position);
}

int Ecrire(sqlite3_file* f, const void* octets, int n, sqlite3_int64 position)
{
    // The end of the write counts, not its length: 512 bytes at offset 4096 take the file to 4608,
    // any hole included. If the base write then fails, the growth stays counted until a truncation
    // or the close.
    if (!Etendre(De(f), position + n))
        return SQLITE_FULL;
    return De(f)->Reel()->pMethods->xWrite(De(f)->Reel(), octets, n, position);
}

int Tronquer(sqlite3_file* f, sqlite3_int64 taille)
{
    // Truncated first and uncounted only on success, since bytes that a failed truncation leaves
    // in the file must stay in the count.
    const int resultat = De(f)->Reel()->pMethods->xTruncate(De(f)->Reel(), taille);
    if (resultat == SQLITE_OK)
        Reduire(De(f), taille);
    return resultat;
}

int Synchroniser(sqlite3_file* f, int options)
{
    return De(f)->Reel()->pMethods->xSync(De(f)->Reel(), options);
}

int Taille(sqlite3_file* f, sqlite3_int64* taille)
{
    return De(f)->Reel()->pMethods->xFileSize(De(f)->Reel(), taille);
}

int Verrouiller(sqlite3_file* f, int niveau)
{
    return De(f)->Reel()->pMethods->xLock(De(f)->Reel(), niveau);
}

int Deverrouiller(sqlite3_file* f, int niveau)
{
    return De(f)->Reel()->pMethods->xUnlock(De(f)->Reel(), niveau);
}

int VerrouReserve(sqlite3_file* f, int* reserve)
{
    return De(f)->Reel()->pMethods->xCheckReservedLock(De(f)->Reel(), reserve);
}

int Controler(sqlite3_file* f, int operation, void* argument)
{
    // A size hint makes the base VFS allocate the space at once: it counts as written.
    if (operation == SQLITE_FCNTL_SIZE_HINT && !Etendre(De(f), *static_cast<sqlite3_int64*>(argument)))
        return SQLITE_FULL;
    return De(f)->Reel()->pMethods->xFileControl(De(f)->Reel(), operation, argument);
}

int TailleSecteur(sqlite3_file* f)
{
    return De(f)->Reel()->pMethods->xSectorSize(De(f)->Reel());
}

int Caracteristiques(sqlite3_file* f)
{
    return De(f)->Reel()->pMethods->xDeviceCharacteristics(De(f)->Reel());
}

// Temporary files share no memory with other processes; SQLite asks for it of database files only.
int CarteMemoire(sqlite3_file*, int, int, int, void volatile**)
{
    return SQLITE_IOERR_SHMMAP;
}

int VerrouMemoire(sqlite3_file*, int, int, int)
{
    return SQLITE_IOERR_SHMLOCK;
}

void BarriereMemoire(sqlite3_file*) {}

int LibererMemoire(sqlite3_file*, int)
{
    return SQLITE_OK;
}

// Mapping a file writes nothing to it, but its pages could then be written past the bound.
int Projeter(sqlite3_file*, sqlite3_int64, int, void** pages)
{
    *pages = nullptr;
    // A null page with SQLITE_OK tells SQLite that no mapping is available, and it falls back on
    // xRead and xWrite, where growth is counted.
    return SQLITE_OK;
}

int Deprojeter(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

// The entries are positional, and several share a signature, so a swap would still compile.
// Version 3 announces the last two, for mapped pages.
const sqlite3_io_methods Methodes = {
    3,
    Fermer,
    Lire,
    Ecrire,
    Tronquer,
    Synchroniser,
    Taille,
    Verrouiller,
    Deverrouiller,
    VerrouReserve,
    Controler,
    TailleSecteur,
    Caracteristiques,
    CarteMemoire,
    VerrouMemoire,
    BarriereMemoire,
    LibererMemoire,
    Projeter,
    Deprojeter,
};

// A null name asks the VFS to invent a temporary file, so it counts whatever its flags say.
bool Temporaire(const char* nom, int options)
{
    return !nom || (options & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                               SQLITE_OPEN_SUBJOURNAL)) != 0;
}

int Ouvrir(sqlite3_vfs*, sqlite3_filename nom, sqlite3_file* f, int options, int* optionsObtenues)
{
    // The database and its journals are the base VFS's own files, as if opened without this one.
    if (!Temporaire(nom, options))
        return base->xOpen(base, nom, f, options, optionsObtenues);
    Fichier* fichier = De(f);
    // SQLite calls xClose after a failed open only when pMethods is set, so null keeps it away
    // from a file that did not open.
    fichier->entete.pMethods = nullptr;
    fichier->taille = 0;
    // A failed base open may still leave a method table on the real file, which then needs a
    // close. SQLite sees only the null one in the header, so the close is made here.
    const int resultat = base->xOpen(base, nom, fichier->Reel(), options, optionsObtenues);
    if (resultat == SQLITE_OK)
        fichier->entete.pMethods = &Methodes;
    else if (fichier->Reel()->pMethods)
        fichier->Reel()->pMethods->xClose(fichier->Reel());
    return resultat;
}

// This function and the ones after it pass `base`, not the VFS they receive, because the base
// functions may rely on fields of their own structure.
int Supprimer(sqlite3_vfs*, const char* nom, int synchroniser)
{
    return base->xDelete(base, nom, synchroniser);
}

int Acces(sqlite3_vfs*, const char* nom, int question, int* reponse)
{
    return base->xAccess(base, nom, question, reponse);
}

int CheminComplet(sqlite3_vfs*, const char* nom, int taille, char* sortie)
{
    return base->xFullPathname(base, nom, taille, sortie);
}

void* OuvrirBibliotheque(sqlite3_vfs*, const char* nom)
{
    return base->xDlOpen(base, nom);
}

void ErreurBibliotheque(sqlite3_vfs*, int taille, char* texte)
{
    base->xDlError(base, taille, texte);
}

void (*SymboleBibliotheque(sqlite3_vfs*, void* bibliotheque, const char* nom))(void)
{
    return base->xDlSym(base, bibliotheque, nom);
}

void FermerBibliotheque(sqlite3_vfs*, void* bibliotheque)
{
    base->xDlClose(base, bibliotheque);
}

int Hasard(sqlite3_vfs*, int n, char* sortie)
{
    return base->xRandomness(base, n, sortie);
}

int Dormir(sqlite3_vfs*, int microsecondes)
{
    return base->xSleep(base, microsecondes);
}

int Heure(sqlite3_vfs*, double* jours)
{
    return base->xCurrentTime(base, jours);
}

int DerniereErreur(sqlite3_vfs*, int taille, char* texte)
{
    return base->xGetLastError ? base->xGetLastError(base, taille, texte) : 0;
}

int HeureMs(sqlite3_vfs*, sqlite3_int64* ms)
{
    // The member exists only from version 2 of the structure, so the version is tested first. The
    // fallback turns Julian days into milliseconds: 2440587.5 days gives 210866760000000.
    if (base->iVersion >= 2 && base->xCurrentTimeInt64)
        return base->xCurrentTimeInt64(base, ms);
    double jours = 0;
    const int resultat = base->xCurrentTime(base, &jours);
    *ms = sqlite3_int64(jours * 86400000.0);
    return resultat;
}

} // namespace

const char* StockageTemporaireBorne::Installer(qint64 octets)
{
    // The bound is replaced at each call, the VFS registered only at the first. A new bound also
    // applies to files already open, whose bytes stay counted.
    octetsMax = octets;
    if (base)
        return NomVfs;
    base = sqlite3_vfs_find(nullptr);
    // Static because SQLite keeps the pointer after registration.
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    // SQLite allocates this much for each file opened through this VFS; a database file uses it
    // from the start as the base's object, without the header.
    vfs.szOsFile = int(sizeof(Fichier)) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = NomVfs;
    vfs.xOpen = Ouvrir;
    vfs.xDelete = Supprimer;
    vfs.xAccess = Acces;
    vfs.xFullPathname = CheminComplet;
    vfs.xDlOpen = OuvrirBibliotheque;
    vfs.xDlError = ErreurBibliotheque;
    vfs.xDlSym = SymboleBibliotheque;
    vfs.xDlClose = FermerBibliotheque;
    vfs.xRandomness = Hasard;
    vfs.xSleep = Dormir;
    vfs.xCurrentTime = Heure;
    vfs.xGetLastError = DerniereErreur;
    vfs.xCurrentTimeInt64 = HeureMs;
    sqlite3_vfs_register(&vfs, 0);
    return NomVfs;
}

qint64 StockageTemporaireBorne::OctetsMax()
{
    return octetsMax;
}

bool StockageTemporaireBorne::Depasse()
{
    return depasse;
}
