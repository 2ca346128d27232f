"""What every end-to-end suite shares: the machines the programs run on (a
tmux pane on the host, DOSBox, DOSBox-X), the host environment of a demo
machine, the screens' texts, the FAT images, and the reading of DOSBox's
screenshots. The suites put tests/ on sys.path and import from here."""
