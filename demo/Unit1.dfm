object Form1: TForm1
  Left = 215
  Top = 144
  Width = 585
  Height = 275
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 400
    Top = 64
    Width = 105
    Height = 105
    Hint = 'The Picture'
    ParentShowHint = False
    ShowHint = True
  end
  object Button5: TButton
    Left = 8
    Top = 16
    Width = 75
    Height = 25
    Caption = 'Font'
    Hint = 'Assigns Font'
    TabOrder = 0
    OnClick = Button5Click
  end
  object Button6: TButton
    Left = 8
    Top = 48
    Width = 75
    Height = 25
    Caption = 'Color'
    Hint = 'Changes color of the component'
    TabOrder = 1
    OnClick = Button6Click
  end
  object rgShapeKind: TRadioGroup
    Left = 96
    Top = 24
    Width = 113
    Height = 169
    Caption = ' ShapeKind: '
    Hint = 'Changes shape of the component'
    Items.Strings = (
      'skEllipse'
      'skCircle,'
      'skRectangle'
      'skRoundRectangle'
      'skText'
      'skNotText')
    TabOrder = 2
    OnClick = rgShapeKindClick
  end
  object Button7: TButton
    Left = 8
    Top = 80
    Width = 75
    Height = 25
    Caption = 'StartColor'
    Hint = 'Sets Start Color'
    ParentShowHint = False
    ShowHint = True
    TabOrder = 3
    OnClick = Button7Click
  end
  object Button8: TButton
    Left = 8
    Top = 112
    Width = 75
    Height = 25
    Caption = 'EndColor'
    Hint = 'Sets end Color'
    ParentShowHint = False
    ShowHint = True
    TabOrder = 4
    OnClick = Button8Click
  end
  object Button9: TButton
    Left = 8
    Top = 144
    Width = 75
    Height = 25
    Caption = 'FrameColor'
    Hint = 'Sets Frame Color'
    ParentShowHint = False
    ShowHint = True
    TabOrder = 5
    OnClick = Button9Click
  end
  object rgBackgroundKind: TRadioGroup
    Left = 224
    Top = 24
    Width = 121
    Height = 57
    Caption = 'BackgroundKind: '
    Hint = 'Select BackgroundKind'
    Items.Strings = (
      'bkPicture'
      'bkFill')
    ParentShowHint = False
    ShowHint = True
    TabOrder = 6
    OnClick = rgBackgroundKindClick
  end
  object rgFillType: TRadioGroup
    Left = 224
    Top = 96
    Width = 121
    Height = 105
    Caption = 'FillType:'
    Hint = 'Select FillType'
    Items.Strings = (
      'GradUpDown'
      'GradLeftRight'
      'GradDiagonal1'
      'GradDiagonal2')
    ParentShowHint = False
    ShowHint = True
    TabOrder = 7
    OnClick = rgFillTypeClick
  end
  object btnPicture: TButton
    Left = 416
    Top = 32
    Width = 75
    Height = 25
    Caption = 'btnPicture'
    Hint = 'Assigns background picture'
    ParentShowHint = False
    ShowHint = True
    TabOrder = 8
    OnClick = btnPictureClick
  end
  object btnHasFrame: TButton
    Left = 8
    Top = 184
    Width = 75
    Height = 25
    Caption = 'HasFrame'
    Hint = 'Enables/Disables frame'
    ParentShowHint = False
    ShowHint = True
    TabOrder = 9
    OnClick = btnHasFrameClick
  end
  object FontDialog1: TFontDialog
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    MinFontSize = 0
    MaxFontSize = 0
    Left = 488
    Top = 184
  end
  object ColorDialog1: TColorDialog
    Ctl3D = True
    Left = 520
    Top = 184
  end
  object OpenPictureDialog1: TOpenPictureDialog
    Left = 456
    Top = 184
  end
  object NimbH: TNimbHint
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Arial'
    Font.Style = []
    TextColor = clMaroon
    Enabled = False
    HasFrame = True
    ShapeKind = skEllipse
    StartColor = 12910591
    EndColor = 4227200
    FrameColor = clGray
    FillMode = GradUpDown
    BackgroundKind = bkFill
    Left = 424
    Top = 184
  end
end
