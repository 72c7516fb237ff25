"""The package's exceptions."""


class RecordError(ValueError):
    """A record, a value or a signal the library or the package cannot work with.

    Raised for bytes that are not a record, waveforms that do not decode, edits
    the library refuses, values that do not fit an item, and signals that
    cannot be encoded. Missing files raise :class:`FileNotFoundError` instead.
    """


class ChecksumWarning(UserWarning):
    """A record whose stored checksum disagrees with its bytes: damaged since it
    was written, its samples and fields not to be trusted.

    Warned once when such a record is read. Its :meth:`~ecgplug.Record.signal`
    then raises :class:`RecordError` unless the record was read with
    ``strict=False`` or the call passes ``checksum=False``.
    """
