#pragma once
// What kavsim shows of the simulated hardware: never a password or a key.

namespace kavsim {

int ListAdmins();
// The card in the reader: serial, DFINF1, the fingerprint part and, for each
// of the nine areas, whether it is issued, its name, version, locks and tries
// left; as text or as JSON.
int ShowCard(bool json);

}  // namespace kavsim
