// Host launcher: builds the simulated firmware for the bench and runs the tool
// through the same start-up the firmware image uses. (Filled in with the
// simulated platform.)
int main(int argc, char **argv) { return 0; }
