// The installer's entry.
int main() { return 0; }
