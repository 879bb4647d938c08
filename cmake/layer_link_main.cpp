// The entry point of the layer link checks: each check links one layer whole against the layers below
// it only, so a call from that layer into a higher one is an undefined reference.
int main() {
    return 0;
}
