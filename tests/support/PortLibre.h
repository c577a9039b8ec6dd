#pragma once

// A loopback port free at the moment of the call (for a server the test starts); 0 when none.
int PortLibreLoopback();
