// The mouse test program's entry.
int main() { return 0; }
