// tessaline-sim: the bench's command line. (Filled in with the simulated platform.)
int main(int argc, char **argv) { return 0; }
