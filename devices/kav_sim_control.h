/*
 * Controls of the simulated card system for kavsim and the tests, exported
 * by libkavdevice.so under names of our own. Each works on the device folder
 * (KAV_DEVICE_DIR) under its lock, so other processes see the change at once.
 * Results: KAV_SIM_OK or one of the errors below.
 */
#ifndef KAV_SIM_CONTROL_H
#define KAV_SIM_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KAV_SIM_OK = 0,
    KAV_SIM_EXISTS = 1,       /* the QDV, the administrator or the card exists already */
    KAV_SIM_BAD_ARGUMENT = 2, /* a malformed number, ID, password, serial or status */
    KAV_SIM_NO_QDV = 3,       /* no QDV in the device folder */
    KAV_SIM_NO_CARD = 4,      /* no such card, or no card in the reader */
    KAV_SIM_IO = 5            /* the device folder could not be read or written */
};

/* Makes the QDV with a fresh secret; number: 5 digits, or NULL for a random one. */
int KavSimInitQdv(const char* number);
/* Adds a B administrator: ID of 1 to 8 bytes beginning "ZURIV", password of 1 to 10 bytes. */
int KavSimAddAdmin(const char* id, const char* password);
int KavSimSetQdvReady(int ready);
/* Makes a blank card (serial: 16 hexadecimal digits, or NULL for a random
 * one), puts it into the reader (queue 0) or at the end of the queue
 * (queue 1); its serial goes to outSerial (17 bytes) when given. */
int KavSimNewCard(const char* serial, int fingerprint, int queue, char* outSerial);
/* Puts a card made earlier into the reader; whatever was there goes out. */
int KavSimInsertCard(const char* serial);
int KavSimQueueCard(const char* serial);
/* Takes the card out of the reader; an open session answers "2015" from then on. */
int KavSimRemoveCard(void);
/* Presets the version of the logon area of the card in the reader. */
int KavSimSetLogonVersion(int major, int minor);
/* On the n-th next call of the procedure (n >= 1) it returns the status
 * (four hexadecimal digits) without doing anything, or, with the status
 * "remove", the card is taken out just before that call. */
int KavSimInject(const char* procedure, int n, const char* status);
/* The procedures that KavSimInject accepts, by index from 0; NULL after the last. */
const char* KavSimProcedureName(int index);
int KavSimClearJournal(void);
/* The journal lines of calls made without the lock wait a few milliseconds
 * in their process; this writes the waiting lines of the calling process. */
int KavSimFlushJournal(void);

#ifdef __cplusplus
}
#endif

#endif /* KAV_SIM_CONTROL_H */
