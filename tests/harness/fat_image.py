"""FAT disk images for the DOSBox-X runs: made from a host folder with
dosfstools and mtools (dates and times kept), and read back here, every file
with its bytes and its DOS date and time as the directory entry holds them.

Up to 2.88 MB an image is a floppy of a geometry DOSBox-X's `imgmount ... -t
floppy` takes. A larger one is a hard disk: a master boot record with one
FAT16 partition from sector 63, 16 heads of 63 sectors a track, which
`imgmount ... -t hdd` finds by itself (a FAT file system without the
partition table it refuses: no geometry).
"""

import os
import struct
import subprocess
import time

# Sectors of 512 bytes, and the geometry mkfs.fat writes for each.
GEOMETRIES = {
    360: ("2/9", 112, 2),
    720: ("2/9", 112, 2),
    1440: ("2/18", 224, 1),
    2880: ("2/36", 240, 2),
}
MTOOLS_ENV = {"MTOOLSRC": "/dev/null", "MTOOLS_SKIP_CHECK": "1"}


def mtools_env():
    return dict(os.environ, **MTOOLS_ENV)


HARD_DISK_HEADS, HARD_DISK_SECTORS = 16, 63
CYLINDER_BYTES = HARD_DISK_HEADS * HARD_DISK_SECTORS * 512


def is_hard_disk(kilobytes):
    return kilobytes not in GEOMETRIES


def make(image, folder=None, kilobytes=2880, label="DRIVERDISK", cluster_sectors=None):
    """A FAT image of `kilobytes` at `image` holding `folder`'s tree, each
    file with its modification time as its DOS date and time (the host's
    local time, as the host build's DOS layer gives it): a FAT12 floppy of
    one of GEOMETRIES, or a hard disk of whole cylinders (FAT16, at least
    some 8 MB); `cluster_sectors` replaces the geometry's cluster size."""
    if os.path.exists(image):
        os.remove(image)
    if is_hard_disk(kilobytes):
        cylinders = kilobytes * 1024 // CYLINDER_BYTES
        sectors = cylinders * CYLINDER_BYTES // 512
        with open(image, "wb") as f:
            f.truncate(sectors * 512)
            f.write(master_boot_record(sectors))
        subprocess.run(["mkfs.fat", "-F", "16", "--offset", str(HARD_DISK_SECTORS), "-h",
                        str(HARD_DISK_SECTORS), "-i", "19940312", "-n", label, image,
                        str((sectors - HARD_DISK_SECTORS) // 2)], check=True, capture_output=True)
    else:
        geometry, root_entries, cluster = GEOMETRIES[kilobytes]
        cluster = cluster_sectors or cluster
        subprocess.run(["mkfs.fat", "-C", "-F", "12", "-g", geometry, "-r", str(root_entries),
                        "-s", str(cluster), "-i", "19940312", "-n", label, image,
                        str(kilobytes)], check=True, capture_output=True)
    if folder:
        names = sorted(os.listdir(folder))
        if names:
            subprocess.run(["mcopy", "-s", "-m", "-Q", "-i", mtools_image(image)]
                           + [os.path.join(folder, n) for n in names] + ["::/"],
                           check=True, capture_output=True, env=mtools_env())
    return image


def master_boot_record(sectors):
    """Sector 0 of a hard disk of `sectors`: one active FAT16 partition from
    sector 63 to the end."""
    def chs(lba):
        track = HARD_DISK_HEADS * HARD_DISK_SECTORS
        cylinder, head = lba // track, lba // HARD_DISK_SECTORS % HARD_DISK_HEADS
        return bytes([head, (cylinder >> 2 & 0xC0) | (lba % HARD_DISK_SECTORS + 1),
                      cylinder & 0xFF])
    record = bytearray(512)
    record[0x1BE:0x1CE] = (b"\x80" + chs(HARD_DISK_SECTORS) + b"\x06" + chs(sectors - 1)
                           + struct.pack("<II", HARD_DISK_SECTORS, sectors - HARD_DISK_SECTORS))
    record[510:512] = b"\x55\xaa"
    return bytes(record)


def partition_offset(data):
    """Where the file system starts: 0 on a floppy, the first partition's
    start on a hard disk (a boot record with no jump at its start)."""
    if data[0] not in (0xEB, 0xE9) and data[510:512] == b"\x55\xaa":
        return struct.unpack_from("<I", data, 0x1C6)[0] * 512
    return 0


def mtools_image(image):
    """The image as mtools names it: with its partition's offset."""
    with open(image, "rb") as f:
        offset = partition_offset(f.read(512))
    return "%s@@%d" % (image, offset) if offset else image


def add(image, host_file, dos_path):
    """Puts `host_file` on the image as `dos_path` ("DIR/NAME.EXT"), its date
    kept."""
    subprocess.run(["mcopy", "-o", "-m", "-i", mtools_image(image), host_file, "::/" + dos_path],
                   check=True, capture_output=True, env=mtools_env())


def set_attributes(image, dos_path, change):
    """mattrib's `change` ("+r") on `dos_path`."""
    subprocess.run(["mattrib", "-i", mtools_image(image), change, "::/" + dos_path],
                   check=True, capture_output=True, env=mtools_env())


def free_bytes(image):
    """The free bytes of the image's file system, as DOS counts them."""
    fat = read(image)
    return fat.free_clusters * fat.cluster_bytes


class Entry:
    """A file or directory on the image: `data` (None for a directory), its
    DOS `date` and `time` words and its attribute byte."""

    def __init__(self, data, date, time_word, attributes):
        self.data, self.date, self.time, self.attributes = data, date, time_word, attributes

    def stamp(self):
        """(year, month, day, hour, minute, second) of the date and time."""
        return ((self.date >> 9) + 1980, (self.date >> 5) & 15, self.date & 31,
                self.time >> 11, (self.time >> 5) & 63, (self.time & 31) * 2)


class Fat:
    """A FAT12 or FAT16 file system read from an image's bytes."""

    def __init__(self, data):
        self.data = data = data[partition_offset(data):]
        (self.sector_bytes, self.cluster_sectors, reserved, fats, self.root_entries,
         total16, _, fat_sectors, _, _, _, total32) = struct.unpack_from(
             "<HBHBHHBHHHII", data, 11)
        total = total16 or total32
        self.fat_start = reserved * self.sector_bytes
        self.root_start = self.fat_start + fats * fat_sectors * self.sector_bytes
        self.data_start = self.root_start + self.root_entries * 32
        self.cluster_bytes = self.cluster_sectors * self.sector_bytes
        data_sectors = total - self.data_start // self.sector_bytes
        self.clusters = data_sectors // self.cluster_sectors
        self.fat12 = self.clusters < 4085
        self.free_clusters = sum(1 for c in range(2, self.clusters + 2) if self.next(c) == 0)

    def next(self, cluster):
        if self.fat12:
            pair = struct.unpack_from("<H", self.data, self.fat_start + cluster * 3 // 2)[0]
            return pair >> 4 if cluster & 1 else pair & 0xFFF
        return struct.unpack_from("<H", self.data, self.fat_start + cluster * 2)[0]

    def chain(self, cluster):
        end = 0xFF8 if self.fat12 else 0xFFF8
        seen = set()
        while 2 <= cluster < end and cluster not in seen:
            seen.add(cluster)
            yield cluster
            cluster = self.next(cluster)

    def cluster_data(self, first):
        return b"".join(self.data[self.data_start + (c - 2) * self.cluster_bytes:
                                  self.data_start + (c - 1) * self.cluster_bytes]
                        for c in self.chain(first))

    def entries(self, raw):
        for i in range(0, len(raw) - 31, 32):
            entry = raw[i:i + 32]
            if entry[0] == 0:
                break
            if entry[0] == 0xE5 or entry[11] & 0x08 or entry[11] == 0x0F:
                continue  # deleted, the volume label, a long name's piece
            base = entry[0:8].rstrip(b" ")
            if base[:1] == b"\x05":
                base = b"\xe5" + base[1:]
            ext = entry[8:11].rstrip(b" ")
            name = (base + (b"." + ext if ext else b"")).decode("cp437")
            if name in (".", ".."):
                continue
            time_word, date, first, size = struct.unpack_from("<HHHI", entry, 22)
            yield name, entry[11], date, time_word, first, size

    def tree(self, contents=True):
        """{"DIR/NAME.EXT": Entry} of every file and directory."""
        found = {}

        def walk(raw, prefix):
            for name, attributes, date, time_word, first, size in self.entries(raw):
                path = prefix + name
                if attributes & 0x10:
                    found[path] = Entry(None, date, time_word, attributes)
                    walk(self.cluster_data(first), path + "/")
                else:
                    data = self.cluster_data(first)[:size] if contents else None
                    found[path] = Entry(data, date, time_word, attributes)
        walk(self.data[self.root_start:self.data_start], "")
        return found


def read(image):
    """The Fat of the image file at `image` (its tree through .tree())."""
    with open(image, "rb") as f:
        return Fat(f.read())


def host_stamp(path):
    """The DOS date and time a host file shows through the host build: its
    modification time in local time, to DOS's two seconds."""
    t = time.localtime(os.stat(path).st_mtime)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
