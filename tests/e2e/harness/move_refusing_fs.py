#!/usr/bin/python3
"""A FUSE file system that passes everything through to a folder, except one move.

Usage: move_refusing_fs.py FOLDER MOUNTPOINT OCCUPY_FLAG

Moving a folder named "new" out of a "quellon-update-*" folder (the installer's freshly unpacked
update) fails with EIO; every other move, the one before it included, is done. While the file
OCCUPY_FLAG exists, the refusal first leaves a file where the update was to go, as another program
would that took the place. Like every libfuse 2 file system it knows no renameat2 flags, so the
kernel answers an exchange with EINVAL. Mounts and returns; a lazy unmount ends it.
"""
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations

STAT_FIELDS = ("st_mode", "st_ino", "st_dev", "st_nlink", "st_uid", "st_gid", "st_size",
               "st_atime", "st_mtime", "st_ctime")
STATFS_FIELDS = ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
                 "f_favail", "f_flag", "f_namemax")


def is_unpacked_update(path):
    folder, name = os.path.split(path)
    return name == "new" and os.path.basename(folder).startswith("quellon-update-")


class MoveRefusingFs(Operations):
    def __init__(self, folder, occupy_flag):
        self.folder = os.path.realpath(folder)
        self.occupy_flag = occupy_flag

    def _real(self, path):
        return os.path.join(self.folder, path.lstrip("/"))

    def getattr(self, path, fh=None):
        st = os.lstat(self._real(path))
        return {key: getattr(st, key) for key in STAT_FIELDS}

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        return {key: getattr(st, key) for key in STATFS_FIELDS}

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def readlink(self, path):
        return os.readlink(self._real(path))

    def mkdir(self, path, mode):
        os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        os.rmdir(self._real(path))

    def unlink(self, path):
        os.unlink(self._real(path))

    def symlink(self, target, source):
        os.symlink(source, self._real(target))

    def link(self, target, source):
        os.link(self._real(source), self._real(target))

    def rename(self, old, new):
        if is_unpacked_update(old):
            if os.path.exists(self.occupy_flag):
                with open(self._real(new), "x") as occupant:
                    occupant.write("occupied\n")
            raise FuseOSError(errno.EIO)
        os.rename(self._real(old), self._real(new))

    def chmod(self, path, mode):
        os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        os.lchown(self._real(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._real(path), times, follow_symlinks=False)

    def truncate(self, path, length, fh=None):
        os.truncate(self._real(path), length)

    def create(self, path, mode, fi=None):
        return os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def open(self, path, flags):
        return os.open(self._real(path), flags)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    folder, mountpoint, occupy_flag = sys.argv[1:]
    FUSE(MoveRefusingFs(folder, occupy_flag), mountpoint, foreground=False)
