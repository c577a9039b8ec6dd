#!/usr/bin/env python3
"""Reads the sanitizers' logs of a scripts/sanitize run (one file per process) and prints the
reports that name this tree's code; exits 1 when there is one.

A report counts when one of its frames (or a runtime error's location) is a source file of the tree
(src/, client/, app/, tests/). AddressSanitizer's errors count whatever their frames: they end the
process where they happen. Each leak, direct or indirect, is judged by its own stack: a block of
ours may be held only by a block a library leaked. Reports wholly inside other libraries are
counted apart, for the suppression files.
"""
import pathlib
import re
import sys

DEBUT = re.compile(
    r"^(==\d+==ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer:|.*: runtime error: )")
FIN = re.compile(r"^(SUMMARY: |={10,}$)")
FUITE = re.compile(r"^(Direct|Indirect) leak of ")
# A frame's or location's file: relative (ccache's base folder) or absolute, never a system header.
NOTRE_CODE = re.compile(r"(^|[\s/])(src|client|app|tests)/[^\s:]+\.(cpp|h)(:\d+)?")


def rapports(texte):
    """The reports of one log, as lists of lines; a leak report gives one per leak."""
    courant = None
    for ligne in texte.splitlines():
        if DEBUT.match(ligne):
            if courant:
                yield courant
            courant = [ligne]
        elif courant is not None:
            if FIN.match(ligne):
                yield courant
                courant = None
            else:
                courant.append(ligne)
    if courant:
        yield courant


def fuites(rapport):
    """The leaks of a LeakSanitizer report, each with its stack."""
    courante = None
    for ligne in rapport[1:]:
        if FUITE.match(ligne):
            if courante:
                yield courante
            courante = [ligne]
        elif courante is not None:
            courante.append(ligne)
    if courante:
        yield courante


def du_projet(lignes):
    # The sanitizers' own sources are named "src/libsanitizer/...".
    return any(NOTRE_CODE.search(l) and "/usr/" not in l and "libsanitizer" not in l for l in lignes)


def main():
    dossier = pathlib.Path(sys.argv[1])
    retenus, ailleurs = [], 0
    for fichier in sorted(dossier.iterdir()):
        for rapport in rapports(fichier.read_text(errors="replace")):
            if "LeakSanitizer" in rapport[0]:
                for fuite in fuites(rapport):
                    if du_projet(fuite):
                        retenus.append((fichier.name, [rapport[0]] + fuite))
                    else:
                        ailleurs += 1
            elif "AddressSanitizer" in rapport[0] or du_projet(rapport):
                retenus.append((fichier.name, rapport))
            else:
                ailleurs += 1
    for nom, rapport in retenus:
        print(f"---- {nom}")
        print("\n".join(rapport[:60]))
    print(f"{len(retenus)} sanitizer report(s) in this tree's code, {ailleurs} wholly inside other "
          f"libraries (logs in {dossier})")
    return 1 if retenus else 0


if __name__ == "__main__":
    sys.exit(main())
