"""What the loopback servers of the tests share: announce the port, then serve until stopped."""


def servir(serveur, port):
    """Prints the port (the test reads it first), serves until interrupted, returns the exit code."""
    print(port, flush=True)
    try:
        serveur.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0
