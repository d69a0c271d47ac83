// A WinForms window that hosts the Shotfeed control through an AxHost subclass and shows
// a camera's snapshots.
//
//   csc /target:winexe /r:System.Windows.Forms.dll /r:System.Drawing.dll ShotfeedViewer.cs
//   ShotfeedViewer.exe URL [USER PASSWORD]
//
// Register the DLL of the program's bitness first (an "Any CPU" build runs as a 64-bit
// process on 64-bit Windows and needs the 64-bit DLL). Visual Studio's "Choose Toolbox
// Items > COM Components > Shotfeed Control" generates a wrapper like AxShotfeed itself.
using System;
using System.Drawing;
using System.Runtime.InteropServices;
using System.Windows.Forms;

namespace Shotfeed.Examples
{
    // The commands and the properties used here, called through IDispatch by their
    // dispatch IDs (those of ShotfeedProj.idl).
    [ComImport, Guid("084D0983-D0B9-4197-A8EF-43159675EF7D"), InterfaceType(ComInterfaceType.InterfaceIsIDispatch)]
    public interface IShotfeed
    {
        [DispId(-518)] string Caption { get; set; }
        [DispId(0x10)] void SetSource(int type);
        [DispId(0x13)] void Connect(int interval, out object state);
        [DispId(0x14)] void Pause();
        [DispId(0x18)] void Ping(out object state);
        [DispId(0x19)] void Continue();
        [DispId(0x1A)] void DeConnect();
        [DispId(0x1C)] void SetHttpQuery(string query);
        [DispId(0x1D)] void SetLogin(string login);
        [DispId(0x1E)] void SetPassword(string password);
    }

    // The control on a WinForms surface, created from its class identifier.
    public class AxShotfeed : AxHost
    {
        public AxShotfeed() : base("3A571AF4-E066-49AC-9CAA-1098B0CA1A20") { }

        IShotfeed Ocx
        {
            get { return (IShotfeed)GetOcx(); }
        }

        public string ControlCaption
        {
            get { return Ocx.Caption; }
            set { Ocx.Caption = value; }
        }

        // Starts polling URL every interval milliseconds; answers the State (1: started).
        public int Watch(string url, string user, string password, int interval)
        {
            object state;
            Ocx.SetSource(1);
            Ocx.SetHttpQuery(url);
            Ocx.SetLogin(user);
            Ocx.SetPassword(password);
            Ocx.Connect(interval, out state);
            return (int)state;
        }

        public void Pause() { Ocx.Pause(); }
        public void Continue() { Ocx.Continue(); }
        public void Stop() { Ocx.DeConnect(); }
    }

    public class ViewerForm : Form
    {
        readonly AxShotfeed camera = new AxShotfeed();
        readonly string url, user, password;

        public ViewerForm(string url, string user, string password)
        {
            this.url = url;
            this.user = user;
            this.password = password;
            Text = "Shotfeed viewer";
            ClientSize = new Size(640, 480);
            KeyPreview = true;
            camera.Dock = DockStyle.Fill;
            Controls.Add(camera);
        }

        protected override void OnLoad(EventArgs e)
        {
            base.OnLoad(e);
            camera.ControlCaption = "Entrance camera";
            int state = camera.Watch(url, user, password, 500);
            if (state != 1) MessageBox.Show("The camera could not be connected (State " + state + ").");
        }

        protected override void OnKeyDown(KeyEventArgs e)
        {
            base.OnKeyDown(e);
            if (e.KeyCode == Keys.Space) camera.Pause();
            if (e.KeyCode == Keys.Enter) camera.Continue();
        }

        protected override void OnFormClosing(FormClosingEventArgs e)
        {
            camera.Stop();
            base.OnFormClosing(e);
        }

        [STAThread]
        static int Main(string[] args)
        {
            if (args.Length != 1 && args.Length != 3)
            {
                Console.Error.WriteLine("usage: ShotfeedViewer URL [USER PASSWORD]");
                return 2;
            }
            Application.EnableVisualStyles();
            Application.Run(new ViewerForm(args[0], args.Length == 3 ? args[1] : "", args.Length == 3 ? args[2] : ""));
            return 0;
        }
    }
}
