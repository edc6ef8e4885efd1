// A stand-in for the 7PLUS encoder that runs, ends with status 0 and writes
// no file, as an encoder does that cannot make sense of its input.

int main() { return 0; }
