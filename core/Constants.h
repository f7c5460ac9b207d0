#pragma once

namespace Havena {

inline constexpr auto kClientVersion = "23.242.0.9064";

// Files of the bundle and branding keys
inline constexpr auto kFileConfigXml = "config.xml";
inline constexpr auto kFileCustomXml = "custom.xml";
inline constexpr auto kCustomProductName = "productname";
inline constexpr auto kCustomSupportUrl = "supporturl";

// The server's API
inline constexpr auto kApiCoreRequestDeviceAccess = "/core/requestdeviceaccess";
inline constexpr auto kApiCoreLoginGuest = "/core/loginguest";
inline constexpr auto kApiCoreRegisterClientForRmc = "/core/registerclientforrmc";
inline constexpr auto kApiCore2faLogin = "/core/2falogin";
inline constexpr auto kApiCoreLockSession = "/core/locksession";
inline constexpr auto kApiCoreGetSystemStatusNoUsage0 = "/core/getsystemstatus?nousage=0";
inline constexpr auto kApiCoreGetFileList = "/core/getfilelist";
inline constexpr auto kApiCoreFileInfo = "/core/fileinfo";
inline constexpr auto kApiCoreGetFileLockInfo = "/core/getfilelockinfo";
inline constexpr auto kApiCoreDownloadFile = "/core/downloadfile";
inline constexpr auto kApiUploadAppName = "/upload?appname=";
inline constexpr auto kApiAppExplorerDeleteFile = "/app/explorer/deletefile";
inline constexpr auto kApiAppExplorerRenameFile = "/app/explorer/renamefile";
inline constexpr auto kApiAppExplorerRenameOrMove = "/app/explorer/renameormove";
inline constexpr auto kApiAppExplorerCreateFolder = "/app/explorer/createfolder";
inline constexpr auto kApiCoreGetRmcCommands = "/core/getrmccommands";
inline constexpr auto kApiCoreAckRmcCommands = "/core/ackrmccommands";
inline constexpr auto kApiCoreGetSharedLink = "/core/getsharedlink";
inline constexpr auto kApiCoreLock = "/core/lock";
inline constexpr auto kApiCoreUnlock = "/core/unlock";

// Elements that hold one record
inline constexpr auto kXmlCommand = "command";
inline constexpr auto kXmlEntry = "entry";
inline constexpr auto kXmlStatus = "status";
inline constexpr auto kXmlConfig = "config";
inline constexpr auto kXmlRmcCommand = "rmc_command";

// Settings
inline constexpr auto kCfgUrl = "url";
inline constexpr auto kCfgProfile = "profile";
inline constexpr auto kCfgCacheLocation = "cachelocation";
inline constexpr auto kCfgEnableShortCachePath = "enableshortcachepath";
inline constexpr auto kCfgPassword = "password";
inline constexpr auto kCfgDevAuthCode = "devauthcode";
inline constexpr auto kCfgSsoCookie = "ssocookie";
inline constexpr auto kCfgRemoteAns = "remoteans";
inline constexpr auto kCfgMountPoint = "mountpoint";
inline constexpr auto kCfgMountOptionsOverride = "mountoptionsoverride";
inline constexpr auto kCfgLogLevel = "loglevel";
inline constexpr auto kCfgLoginMode = "loginmode";
inline constexpr auto kCfgMaxDownloadSizeInMb = "maxdownloadsizeinmb";
inline constexpr auto kCfgLockOnUpdate = "lockonupdate";
inline constexpr auto kCfgDisableAutoLogin = "disableautologin";
inline constexpr auto kCfgDriveIpcPort = "driveipcport";
inline constexpr auto kCfgAutoCheckForUpdates = "autocheckforupdates";
inline constexpr auto kCfgMuteMessages = "mutemessages";
inline constexpr auto kCfgOfficeHelperDisabled = "officehelperdisabled";
inline constexpr auto kCfgShowDashboardOnStartup = "showdashboardonstartup";
inline constexpr auto kCfgEnableThumbnailPreview = "enablethumbnailpreview";
inline constexpr auto kCfgRecoveredLocation = "recoveredlocation";
inline constexpr auto kCfgDisablePrecaching = "disableprecaching";
inline constexpr auto kCfgDisableRecovering = "disablerecovering";
inline constexpr auto kCfgDisableLockExpiration = "disablelockexpiration";
inline constexpr auto kCfgLockExpirationInMin = "lockexpirationinmin";
inline constexpr auto kCfgOpenExplorerOnStartup = "openexploreronstartup";
inline constexpr auto kCfgHttpProxyEnabled = "httpproxyenabled";
inline constexpr auto kCfgHttpProxyHost = "httpproxyhost";
inline constexpr auto kCfgHttpProxyPort = "httpproxyport";
inline constexpr auto kCfgHttpProxyUser = "httpproxyuser";
inline constexpr auto kCfgHttpProxyPassword = "httpproxypassword";
inline constexpr auto kCfgDriveDefaultStorageInGb = "drivedefaultstorageingb";
inline constexpr auto kCfgSslVerify = "sslverify";
inline constexpr auto kCfgSslLevel = "ssllevel";
inline constexpr auto kCfgCurrentLanguage = "currentlanguage";
inline constexpr auto kCfgDateFormat = "dateformat";
inline constexpr auto kCfgTimeFormat = "timeformat";
inline constexpr auto kCfgDateTimeFormat = "datetimeformat";

// Settings that hold what the daemon shares with other programs; each has a built-in default
inline constexpr auto kCfgDriveIpcUser = "driveipcuser";
inline constexpr auto kCfgDriveIpcPassword = "driveipcpassword";
inline constexpr auto kCfgSslKeyPassphrase = "sslkeypassphrase";
inline constexpr auto kCfgExportIv = "exportiv";
inline constexpr auto kCfgExportWord = "exportword";

// Further settings that an administrator may preset
inline constexpr auto kCfgHardDelete = "harddelete";
inline constexpr auto kCfgMountPointOverride = "mountpointoverride";
inline constexpr auto kCfgAllowThumbsDbUpload = "allowthumbsdbupload";
inline constexpr auto kCfgMultiMount = "multimount";
inline constexpr auto kCfgCacheValidationSeconds = "cachevalidationseconds";
inline constexpr auto kCfgAutoUnlockSeconds = "autounlockseconds";
inline constexpr auto kCfgAutoLockTypes = "autolocktypes";
inline constexpr auto kCfgEnableCutomSizeWhenServerQuota = "enablecutomsizewhenserverquota";
inline constexpr auto kCfgUseUniqueMountLabel = "useuniquemountlabel";

// Fields of the server's records
inline constexpr auto kFieldType = "type";
inline constexpr auto kFieldResult = "result";
inline constexpr auto kFieldMessage = "message";
inline constexpr auto kFieldPath = "path";
inline constexpr auto kFieldName = "name";
inline constexpr auto kFieldIsRoot = "isroot";
inline constexpr auto kFieldFullSize = "fullsize";
inline constexpr auto kFieldAppVersion = "appversion";
inline constexpr auto kFieldModifiedEpoch = "modifiedepoch";
inline constexpr auto kFieldModifiedEpochUtc = "modifiedepochutc";
inline constexpr auto kFieldCanUpload = "canupload";

// Remote management
inline constexpr auto kRmcClientId = "RMC_CLIENT_ID";
inline constexpr auto kRmcClientDispName = "RMC_CLIENT_DISP_NAME";
inline constexpr auto kRmcClientAppVersion = "RMC_CLIENT_APP_VERSION";
inline constexpr auto kRmcClientOsType = "RMC_CLIENT_OS_TYPE";
inline constexpr auto kRmcClientOsVersion = "RMC_CLIENT_OS_VERSION";
inline constexpr auto kRmcClientType = "RMC_CLIENT_TYPE";
inline constexpr auto kRmcRid = "rid";
inline constexpr auto kRmcRemoteCommandId = "remote_command_id";
inline constexpr auto kRmcCommand10000 = "10000"; // show an administrator's message
inline constexpr auto kRmcCommand10001 = "10001"; // wipe the client
inline constexpr auto kRmcCommand10002 = "10002"; // block the device
inline constexpr auto kRmcCommand10012 = "10012"; // send the logs
inline constexpr auto kRmcCommand10013 = "10013"; // take a new configuration
inline constexpr auto kRmcPayload = "payload";

// Values in the server's replies
inline constexpr auto kValue1 = "1";
inline constexpr auto kValue3 = "3";
inline constexpr auto kValue10 = "10";
inline constexpr auto kValue0 = "0";
inline constexpr auto kValue1Alt = "1";
inline constexpr auto kValue2Alt = "2";
inline constexpr auto kValueDir = "dir";

/// What URI encoding of a parameter escapes beyond the standard characters.
inline constexpr auto kUriReservedChars = R"(#:?/\$@!^&*()-;'><=+)";

/// A setting that an administrator may preset.
struct DefaultCfgKey {
    const char* cfgKey;
    const char* defaultCfgKey = cfgKey; ///< its name in the administrator's defaults
};

/// In byte order of the settings' names.
inline constexpr DefaultCfgKey kDefaultCfgKeyMap[] = {
    {kCfgAllowThumbsDbUpload},
    {kCfgAutoCheckForUpdates, "checkupdates"},
    {kCfgAutoLockTypes},
    {kCfgAutoUnlockSeconds},
    {kCfgCacheLocation, "drivecachelocation"},
    {kCfgCacheValidationSeconds},
    {kCfgCurrentLanguage},
    {kCfgDisableAutoLogin},
    {kCfgDisableLockExpiration},
    {kCfgDisablePrecaching},
    {kCfgDisableRecovering},
    {kCfgDriveDefaultStorageInGb},
    {kCfgEnableCutomSizeWhenServerQuota},
    {kCfgEnableShortCachePath},
    {kCfgEnableThumbnailPreview},
    {kCfgHardDelete},
    {kCfgHttpProxyEnabled},
    {kCfgHttpProxyHost},
    {kCfgHttpProxyPassword},
    {kCfgHttpProxyPort},
    {kCfgHttpProxyUser},
    {kCfgLockExpirationInMin},
    {kCfgLockOnUpdate, "drivelockonupdate"},
    {kCfgLoginMode, "driveloginmode"},
    {kCfgMaxDownloadSizeInMb},
    {kCfgMountPointOverride, "drivemountpoint"},
    {kCfgMultiMount},
    {kCfgMuteMessages, "drivemutemessages"},
    {kCfgOfficeHelperDisabled},
    {kCfgOpenExplorerOnStartup, "driveopenexploreronstartup"},
    {kCfgProfile},
    {kCfgShowDashboardOnStartup},
    {kCfgSslLevel},
    {kCfgSslVerify},
    {kCfgUrl},
    {kCfgUseUniqueMountLabel},
};

} // namespace Havena
