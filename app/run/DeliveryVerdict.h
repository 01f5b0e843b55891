#pragma once
// What a stop left of the delivery under way when it came, decided once: the run window's closing
// status and the command line's closing line both read it.

class CAction;

// Whether a delivery under way when a stop came (a signal, the window's Cancel) went whole all the
// same, so that a run again would deliver it twice: it had begun before the stop (`begun`), ended
// with `code` success, and names nothing it did not deliver whole (an upload's files the server
// did not confirm). E-Mail's send and the photo-sharing upload hear no stop until they are done.
bool DeliveredDespiteStop(const CAction* action, bool begun, int code);

// Whether what a delivery left out is told by the words of the stop that cut it (an upload's "2 of 3
// files were not uploaded" counts the files refused before the stop too): the closing line and
// status then give no count of their own for it. What a delivery that ended left out is named
// after a stop as after a run that was not stopped.
bool StopToldWhatItLeftOut(int code);
